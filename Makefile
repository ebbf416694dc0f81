# The two commands a newcomer needs on a fresh Debian 12 machine: `make run` and `make test`.
BUILD_DIR ?= build
CMAKE_FLAGS ?=

.PHONY: deps configure build build-app run test tidy bench bench-compare soak fuzz format clean

deps:
	bash scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD_DIR)

# Only what `make run` starts: the app (with its sounds), its icons and the demo server; the
# tests, fuzz targets and benchmarks are left for `make build` and `make test`.
build-app: configure
	cmake --build $(BUILD_DIR) --target lumaro lumaro_icons lumaro-demo-server

run: build-app
	bash scripts/run.sh $(BUILD_DIR)/lumaro

# clang-tidy first, on the sources the change touches: a finding fails the run before the suite.
test: build
	bash scripts/clang-tidy.sh $(BUILD_DIR)
	cd $(BUILD_DIR) && ctest --output-on-failure -j2

# Every benchmark, each printing its figures: the micro benchmarks (given a virtual display of
# their own when there is none), the open overlay's CPU as shipped, the app beside a bare web
# view, and the latency of the hot key and the status item. The soak is separate: it takes an hour.
bench: build
	@for b in $(BUILD_DIR)/bench/bench_*; do \
		[ -x "$$b" ] || continue; \
		if [ -n "$$DISPLAY" ]; then "$$b"; else xvfb-run -a -s "-screen 0 1920x1080x24" "$$b"; fi; \
	done
	/usr/bin/python3 -B bench/rendering.py --binary $(BUILD_DIR)/lumaro
	/usr/bin/python3 -B bench/compare.py --binary $(BUILD_DIR)/lumaro
	/usr/bin/python3 -B bench/hot_key_latency.py --binary $(BUILD_DIR)/lumaro
	/usr/bin/python3 -B bench/tray_latency.py --binary $(BUILD_DIR)/lumaro
	/usr/bin/python3 -B bench/tray_latency.py --binary $(BUILD_DIR)/lumaro --tray xembed

# The app beside a bare web view on the same page, each in a private session of its own.
bench-compare: build
	/usr/bin/python3 -B bench/compare.py --binary $(BUILD_DIR)/lumaro

# An hour at ten prices a second with an alarm every 10 s, then a minute of 10,000 messages a
# second: memory, alarms and how quickly the app answers, throughout.
soak: build
	/usr/bin/python3 -B bench/soak.py --binary $(BUILD_DIR)/lumaro

# The libFuzzer targets, built by clang in a directory of their own and run one after the other
# for FUZZ_SECONDS each; any finding fails. Needs the packages `make deps` installs.
FUZZ_BUILD_DIR ?= build-fuzz
FUZZ_SECONDS ?= 60
fuzz:
	cmake -S . -B $(FUZZ_BUILD_DIR) -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DLUMARO_FUZZ=ON
	cmake --build $(FUZZ_BUILD_DIR) --target lumaro_fuzz
	bash scripts/fuzz.sh $(FUZZ_BUILD_DIR) $(FUZZ_SECONDS)

# clang-tidy on every source of the build, not only the changed ones: takes many minutes.
tidy: build
	LUMARO_TIDY_ALL=1 bash scripts/clang-tidy.sh $(BUILD_DIR)

format:
	git ls-files '*.cpp' '*.hpp' | xargs clang-format -i

clean:
	rm -rf $(BUILD_DIR)
