.PHONY: test demo bench fuzz clean

FUZZ_SECONDS ?= 60

test:
	scripts/test

demo:
	scripts/demo

bench:
	scripts/bench

fuzz:
	FUZZ_SECONDS=$(FUZZ_SECONDS) scripts/fuzz

clean:
	rm -rf build
