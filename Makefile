# The two commands a user needs: `make run` and `make test`. Both install what is
# missing (Debian packages), configure and build first.
BUILD := build
SANITIZE_BUILD := build-sanitize
JOBS  ?= $(shell nproc)

.PHONY: all deps configure build run debug test check-sanitize check-sanitize-address check-sanitize-thread clean

all: build

deps:
	@tools/install-deps

$(BUILD)/CMakeCache.txt: | deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

configure: $(BUILD)/CMakeCache.txt

build: deps configure
	cmake --build $(BUILD) -j $(JOBS)

# `make run` builds only the board and the image, then runs the showcase with
# what it watches, and puts the signals and the plots in $(RUN_DIR).
RUN_DIR   := $(BUILD)/run
RUN_WATCH := mcount,plot1,plot2,vshortrecord,func2::fstatic,func26::x1,flags,background::bcnt1,background::bcnt2

run: deps configure
	cmake --build $(BUILD) -j $(JOBS) --target simboard image
	@mkdir -p $(RUN_DIR)
	$(BUILD)/simboard run $(BUILD)/sieve.elf --load 0x20000 --secondary --passes 2000 \
	  --watch $(RUN_WATCH) --vcd $(RUN_DIR)/signals.vcd --svg $(RUN_DIR)/plot.svg \
	  --array-svg sinewave=$(RUN_DIR)/sinewave.svg
	@echo
	@echo "To attach GDB, serve the board in one terminal and start GDB in another:"
	@echo "  $(BUILD)/simboard serve $(BUILD)/sieve.elf"
	@echo "  gdb-multiarch $(BUILD)/sieve.elf -ex 'target remote :1234'"

# `make debug` serves the board with both cores on a free loopback port (or on
# DEBUG_PORT) and attaches GDB with the commands of tools/gdb/showcase.gdb; the
# board stops when GDB exits (Ctrl-C in GDB interrupts the board, not this
# recipe). Server messages go to $(BUILD)/debug-server.log.
DEBUG_PORT ?= 0

debug: deps configure
	cmake --build $(BUILD) -j $(JOBS) --target simboard image
	@echo "showcase commands: next-pass, show-plot, cores, board-reset (help user-defined)"
	SHOWCASE_SERVER_LOG=$(BUILD)/debug-server.log tools/with-board $(BUILD)/sieve.elf --secondary --port $(DEBUG_PORT) -- \
	  sh -c 'exec gdb-multiarch -q -x tools/gdb/showcase.gdb -ex "target remote $$SHOWCASE_REMOTE" $(BUILD)/sieve.elf'

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The host code and its tests again under AddressSanitizer with UndefinedBehavior-
# Sanitizer, and under ThreadSanitizer, each in a build of its own.
check-sanitize: check-sanitize-address check-sanitize-thread

SANITIZERS_address := address,undefined
SANITIZERS_thread  := thread
check-sanitize-address check-sanitize-thread: check-sanitize-%: deps
	cmake -S . -B $(SANITIZE_BUILD)/$* -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSIMBOARD_SANITIZE=$(SANITIZERS_$*)
	cmake --build $(SANITIZE_BUILD)/$* -j $(JOBS)
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitizers/lsan.supp:print_suppressions=0 \
	  ctest --test-dir $(SANITIZE_BUILD)/$* --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD)
