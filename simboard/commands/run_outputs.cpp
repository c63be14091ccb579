/*
 * Keeps the files of one run, from opening them to committing them. RunOutputs::open reserves
 * every file first and then connects a VCD writer to the sampler, so samples stream to the VCD
 * during the run. finish closes that stream, builds the GTKWave view and the charts from what the
 * sampler and the board's memory hold by then, and commits all files last. The two calls belong
 * before and after the run, in that order.
 */
#include "run_outputs.hpp"

#include <fmt/format.h>

#include <filesystem>
#include <utility>

#include "svg_chart.hpp"
#include "value_format.hpp"

namespace simboard {

namespace {

// Goes to both the VCD writer and the GTKWave document, which have to agree on it for the view to
// find its signals.
constexpr std::string_view kScope = "showcase";

// A signal's points, as its envelope keeps them: the chart draws the same as from every sample.
ChartSeries signal_series(const Signal& signal, const SignalEnvelope& envelope) {
  ChartSeries series{signal.name, signal.type, {}, {}};
  for (const SignalPoint& p : envelope.points()) {
    series.x.push_back(static_cast<double>(p.pass));
    series.y.push_back(static_cast<double>(p.value));
  }
  return series;
}

// Without a sampled pass the chart has no series, and svg_chart draws an empty frame.
Chart signal_chart(const PassSampler& sampler) {
  Chart chart{"Signals at the head of each loop pass", "loop passes completed", {}};
  if (sampler.passes())
    for (std::size_t s = 0; s < sampler.signals().size(); ++s)
      chart.series.push_back(signal_series(sampler.signals()[s], sampler.envelopes()[s]));
  return chart;
}

// Needs a one-dimensional array of integers, which find_sources checks; otherwise extents[0] or
// the dereferenced integer_value could have nothing behind it.
Chart array_chart(const ArraySource& source, const BoardVariables& variables) {
  const VariableType& element = *source.variable.type->element;
  const auto bytes = variables.bytes(source.variable);
  // Bytes are mostly flags and codes: drawn as steps, not as a line through them.
  ChartSeries series{source.variable.name, element.name, {}, {}, element.size == 1};
  // Element i starts at i times its size: with 4-byte elements, index 3 reads bytes 12 to 15.
  for (std::uint32_t i = 0; i < source.variable.type->extents[0]; ++i) {
    series.x.push_back(i);
    series.y.push_back(static_cast<double>(*integer_value(element, bytes.subspan(i * element.size, element.size))));
  }
  return {fmt::format("{} ({})", source.variable.name, source.variable.type->name), "index", {series}};
}

}  // namespace

// A path is recorded only once its file has opened, so the list keeps the order of opening.
std::expected<RunOutputs::Opened, std::string> RunOutputs::open_file(const std::string& path) {
  auto id = files_.open(path);
  if (!id) return std::unexpected(id.error());
  written_.push_back(path);
  return Opened{*id, path};
}

std::expected<std::unique_ptr<RunOutputs>, std::string> RunOutputs::open(const Command& command, PassSampler& sampler,
                                                                         std::vector<ArraySource> arrays) {
  // Lives on the heap because the VCD callback and the sampler keep pointers into the object,
  // whose address must not change.
  auto outputs = std::make_unique<RunOutputs>(sampler, std::move(arrays));
  if (!command.vcd_path.empty()) {
    auto vcd = outputs->open_file(command.vcd_path);
    if (!vcd) return std::unexpected(vcd.error());
    // The view takes the dump's name with another extension: run.vcd gives run.gtkw.
    auto view = outputs->open_file(std::filesystem::path(command.vcd_path).replace_extension(".gtkw").string());
    if (!view) return std::unexpected(view.error());
    outputs->vcd_file_ = *vcd;
    outputs->view_file_ = *view;
  }
  if (!command.svg_path.empty()) {
    auto svg = outputs->open_file(command.svg_path);
    if (!svg) return std::unexpected(svg.error());
    outputs->svg_file_ = *svg;
  }
  // Walks the member, as the parameter has been moved from. The files are pushed in the same
  // order, which lets finish pair them by index.
  for (const ArraySource& a : outputs->arrays_) {
    auto file = outputs->open_file(a.path);
    if (!file) return std::unexpected(file.error());
    outputs->array_files_.push_back(*file);
  }
  // Left until every file has opened, so an earlier error returns before the sampler is connected.
  if (outputs->vcd_file_) {
    RunOutputs& o = *outputs;
    o.vcd_.emplace(sampler.signals(), kScope, [&o](std::string_view text) { o.files_.write(o.vcd_file_->id, text); });
    sampler.set_vcd(&*o.vcd_);
  }
  return outputs;
}

std::expected<std::vector<std::string>, std::string> RunOutputs::finish(const BoardVariables& variables) {
  if (vcd_) {
    vcd_->finish();
    // Detached here so that no later sample reaches a writer that has finished.
    sampler_.set_vcd(nullptr);
    // GTKWave looks a relative dump file up from its working directory, not beside the view.
    const std::string dump = std::filesystem::absolute(vcd_file_->path).string();
    files_.write(view_file_->id, gtkw_document(sampler_.signals(), sampler_.passes() ? sampler_.passes()->last : 0,
                                               kScope, dump));
  }
  if (svg_file_) files_.write(svg_file_->id, svg_chart(signal_chart(sampler_)));
  for (std::size_t a = 0; a < arrays_.size(); ++a)
    files_.write(array_files_[a].id, svg_chart(array_chart(arrays_[a], variables)));
  // Nothing follows the commit but handing back the paths; if it fails, the caller gets the error
  // instead of the list.
  if (auto committed = files_.commit(); !committed) return std::unexpected(committed.error());
  return written_;
}

}  // namespace simboard
