.PHONY: test demo clean

test:
	scripts/test

demo:
	scripts/demo

clean:
	rm -rf build
