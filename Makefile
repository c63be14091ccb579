# The commands a user needs: `make run`, `make debug`, `make test` and `make package`.
# Each installs what is missing (Debian packages), configures and builds first.
# Quiet by default: one line per build stage, whose output goes to $(BUILD)/logs/
# and is shown when the stage fails; `make V=1` shows everything.
BUILD := build
SANITIZE_BUILD := build-sanitize
JOBS  ?= $(shell nproc)
V     ?= 0
CONFIGURE := cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

# $(call stage,NAME,WHAT,COMMAND) runs COMMAND as the stage NAME, shown as one line.
ifeq ($(V),1)
Q :=
stage = $(3)
else
Q := @
stage = @printf '%-10s %s\n' '$(1)' '$(2)'; mkdir -p $(BUILD)/logs; \
  ( $(3) ) > $(BUILD)/logs/$(1).log 2>&1 || { tail -n 30 $(BUILD)/logs/$(1).log; \
  echo "make: $(1) failed; its whole output is in $(BUILD)/logs/$(1).log"; exit 1; }
endif

.PHONY: all deps deps-test configure build run debug test package \
        check-sanitize check-sanitize-address check-sanitize-thread clean

all: build

deps:
	$(Q)V=$(V) tools/install-deps run

deps-test:
	$(Q)V=$(V) tools/install-deps test

$(BUILD)/CMakeCache.txt: | deps
	$(call stage,configure,$(BUILD)/ (RelWithDebInfo),$(CONFIGURE))

configure: $(BUILD)/CMakeCache.txt

build: deps configure
	$(call stage,build,everything,cmake --build $(BUILD) -j $(JOBS))

# `make run` builds only the board and the image, then runs the showcase with
# what it watches, and puts the signals and the plots in $(RUN_DIR).
RUN_DIR   := $(BUILD)/run
RUN_WATCH := mcount,plot1,plot2,vshortrecord,funcptr,func2::fstatic,func26::x1,flags,background::bcnt1,background::bcnt2

run: deps configure
	$(call stage,build,simboard and the image,cmake --build $(BUILD) -j $(JOBS) --target simboard image)
	$(Q)mkdir -p $(RUN_DIR)
	$(Q)$(BUILD)/simboard run $(BUILD)/sieve.elf --load 0x20000 --secondary --deterministic --passes 2000 \
	  --watch $(RUN_WATCH) --vcd $(RUN_DIR)/signals.vcd --svg $(RUN_DIR)/plot.svg \
	  --array-svg sinewave=$(RUN_DIR)/sinewave.svg
	@echo
	@echo "To debug it: make debug (GDB attached to the board; docs/tutorial.md walks through a session)"

# `make debug` is tools/debug on the build's image: the board served with both
# cores, deterministic and keeping a history for GDB's reverse commands, on a free
# loopback port (or on DEBUG_PORT), and GDB attached with the commands of
# tools/gdb/showcase.gdb; the board stops when GDB exits, and make ends with GDB's
# exit status (GDB runs as the terminal's foreground job, so Ctrl-C reaches GDB
# alone). Server messages go to $(BUILD)/debug-server.log. DEBUG_NON_STOP=1: GDB in
# non-stop mode, each core stopped and resumed on its own and memory read while they
# run (live-view).
DEBUG_PORT ?= 0

debug: deps configure
	$(call stage,build,simboard and the image,cmake --build $(BUILD) -j $(JOBS) --target simboard image)
	$(Q)SHOWCASE_SERVER_LOG=$(BUILD)/debug-server.log tools/debug --image $(BUILD)/sieve.elf \
	  --port $(DEBUG_PORT) $(if $(filter 1,$(DEBUG_NON_STOP)),--non-stop)

# The test set-up configures again, so that what deps-test installed is found.
test: deps-test
	$(call stage,configure,$(BUILD)/ (RelWithDebInfo),$(CONFIGURE))
	$(call stage,build,everything,cmake --build $(BUILD) -j $(JOBS))
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# A Debian package of the board, the images, the tools and the GDB scripts.
package: deps configure
	$(call stage,build,simboard and the image,cmake --build $(BUILD) -j $(JOBS) --target simboard image package_files)
	$(call stage,package,the Debian package,cd $(BUILD) && cpack -G DEB)
	@ls $(BUILD)/simboard_*.deb

# The host code and its tests again under AddressSanitizer with UndefinedBehavior-
# Sanitizer, and under ThreadSanitizer, each in a build of its own.
check-sanitize: check-sanitize-address check-sanitize-thread

SANITIZERS_address := address,undefined
SANITIZERS_thread  := thread
check-sanitize-address check-sanitize-thread: check-sanitize-%: deps-test
	cmake -S . -B $(SANITIZE_BUILD)/$* -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSIMBOARD_SANITIZE=$(SANITIZERS_$*)
	cmake --build $(SANITIZE_BUILD)/$* -j $(JOBS)
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitizers/lsan.supp:print_suppressions=0 \
	  ctest --test-dir $(SANITIZE_BUILD)/$* --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD)
