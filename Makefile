.PHONY: test demo bench clean

test:
	scripts/test

demo:
	scripts/demo

bench:
	scripts/bench

clean:
	rm -rf build
