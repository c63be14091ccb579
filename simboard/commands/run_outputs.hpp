// The files a run writes, all opened before the board runs, so that a path that
// cannot be written stops the command before the first pass: the VCD, written as
// the run goes, with its GTKWave view, the signals' chart and the array charts,
// written at the end, and all of them renamed into place together.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "board_variables.hpp"
#include "cli.hpp"
#include "output_files.hpp"
#include "pass_sampler.hpp"
#include "vcd_writer.hpp"

namespace simboard {

struct ArraySource {
  DebugVariable variable;
  std::string path;
};

class RunOutputs {
 public:
  // Opens every output the command names and writes the VCD's declarations; the
  // sampler then hands its samples to the VCD as it takes them. The error is one line.
  static std::expected<std::unique_ptr<RunOutputs>, std::string> open(const Command& command, PassSampler& sampler,
                                                                      std::vector<ArraySource> arrays);

  // Use open(), which opens the files.
  RunOutputs(PassSampler& sampler, std::vector<ArraySource> arrays) : sampler_(sampler), arrays_(std::move(arrays)) {}
  RunOutputs(const RunOutputs&) = delete;
  RunOutputs& operator=(const RunOutputs&) = delete;
  ~RunOutputs() { sampler_.set_vcd(nullptr); }

  // Writes the rest and puts every file in place; the paths written, in the order opened.
  std::expected<std::vector<std::string>, std::string> finish(const BoardVariables& variables);

 private:
  struct Opened {
    OutputFiles::Id id;
    std::string path;
  };
  std::expected<Opened, std::string> open_file(const std::string& path);

  PassSampler& sampler_;
  std::vector<ArraySource> arrays_;
  OutputFiles files_;
  std::vector<std::string> written_;
  std::optional<Opened> vcd_file_, view_file_, svg_file_;
  std::vector<Opened> array_files_;  // one for each of arrays_
  std::optional<VcdWriter> vcd_;
};

}  // namespace simboard
