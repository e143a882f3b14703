// The test host's render job: loads a VST 3 bundle as a Linux host does, renders a WAV file
// (or a generated test signal) through it into an output WAV, and reports the plug-in's
// model code, its latency and how fast it ran. With --list it prints the plug-in's
// parameters instead: the titles --set takes, their ranges, defaults and units. With
// --snapshot it opens the plug-in's editor without a window, as the plug-in's headless
// snapshot offers it, and writes its picture at 1x and 2x as <prefix>-1x.png and
// <prefix>-2x.png.
//
//   vst3host --plugin <bundle> [--in <file.wav>] [--out <file.wav>] [--block <frames>]
//            [--tail <seconds>] [--set "<parameter title>=<value>"]...
//   vst3host --plugin <bundle> --list
//   vst3host --plugin <bundle> --snapshot <prefix>

#include "tools/vst3host/HostObjects.h"
#include "tools/vst3host/hostwindow/HostWindow.h"
#include "tools/vst3host/PluginInstance.h"
#include "tools/vst3host/PluginModule.h"
#include "tools/vst3host/hoststate/StateText.h"
#include "tools/vst3host/Wav.h"
#include "platform/vst3/PlugView.h"


#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

using namespace gs::vst3;
using namespace gs::vst3host;

namespace {

// Where this host's report goes: the original standard output. Whatever the plug-in prints
// goes to standard error with its log (see main).
std::FILE* report = stdout;

constexpr std::int32_t kGeneratedRate = 48000;
constexpr std::int32_t kLargestBlock = 8192;
constexpr double kLongestTail = 600.0;

struct Options {
    std::string plugin;
    std::string input;
    std::string output = "quorivane-demo.wav";
    std::int32_t block = 512;
    double tail = 4.0;
    bool list = false;
    std::string snapshot;  // the pictures' path prefix; empty: no snapshot
    std::vector<std::pair<std::string, double>> settings;  // title (UTF-8), plain value
};

std::string number(double value, int decimals)
{
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    return std::string(text, result.ptr);
}

// A number that is the whole of `text` and finite: "nan", "inf" and "3x" are refused.
bool parseNumber(std::string_view text, double& value)
{
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return result.ec == std::errc() && result.ptr == text.data() + text.size() && std::isfinite(value);
}

bool parseInteger(std::string_view text, std::int32_t& value)
{
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

// A plain value in six significant digits, as short as they allow: 0.5, 20000, 1e-05. Engine
// values are single precision: 30.000001907 prints as 30.
std::string shortNumber(double value)
{
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6);
    return std::string(text, result.ptr);
}

int usage(const char* message)
{
    std::fprintf(stderr, "vst3host: %s\n", message);
    std::fprintf(stderr,
                 "usage: vst3host --plugin <bundle> [--in <file.wav>] [--out <file.wav>] [--block <frames>]\n"
                 "                [--tail <seconds>] [--set \"<parameter title>=<value>\"]...\n"
                 "       vst3host --plugin <bundle> --list\n"
                 "       vst3host --plugin <bundle> --snapshot <prefix>\n");
    return 2;
}

// A test signal that shows a reverb's response: an impulse, a short noise burst and three
// decaying tones, in stereo.
Audio generatedSignal()
{
    Audio audio;
    audio.sampleRate = kGeneratedRate;
    const std::size_t frames = kGeneratedRate * 5 / 2;
    audio.channels.assign(2, std::vector<float>(frames, 0.0f));
    audio.channels[0][0] = 0.9f;
    audio.channels[1][0] = 0.9f;
    std::uint32_t noise = 22222;
    const std::size_t burst = kGeneratedRate / 2;
    for (std::size_t i = 0; i < kGeneratedRate / 20; ++i) {
        noise = noise * 1664525u + 1013904223u;
        const float white = static_cast<float>(noise >> 8) / 8388608.0f - 1.0f;
        const float envelope = std::exp(-static_cast<float>(i) / (kGeneratedRate / 100.0f));
        audio.channels[0][burst + i] = 0.5f * white * envelope;
        audio.channels[1][burst + i] = 0.5f * white * envelope;
    }
    const double tones[3] = {440.0, 554.37, 659.26};
    for (int t = 0; t < 3; ++t) {
        const std::size_t start = kGeneratedRate + static_cast<std::size_t>(t) * kGeneratedRate / 4;
        for (std::size_t i = 0; i < kGeneratedRate / 2 && start + i < frames; ++i) {
            const double time = static_cast<double>(i) / kGeneratedRate;
            const double tone = std::sin(2.0 * M_PI * tones[t] * time) * std::exp(-time / 0.15);
            const auto sample = static_cast<float>(0.3 * tone);
            audio.channels[t % 2][start + i] += sample;
            audio.channels[(t + 1) % 2][start + i] += 0.5f * sample;
        }
    }
    return audio;
}

// The parameters' titles with their digits hidden: "CC 7, CH 2" and "CC 9, CH 16" have one
// pattern, so a run of such parameters prints as one line.
std::string titlePattern(std::string_view title)
{
    std::string pattern;
    for (std::size_t i = 0; i < title.size(); ++i) {
        const bool digit = title[i] >= '0' && title[i] <= '9';
        if (!digit) pattern += title[i];
        else if (i == 0 || title[i - 1] < '0' || title[i - 1] > '9') pattern += '#';
    }
    return pattern;
}

bool sameKind(const ListedParameter& a, const ListedParameter& b)
{
    return a.units == b.units && a.minimum == b.minimum && a.maximum == b.maximum &&
           a.defaultValue == b.defaultValue && a.stepCount == b.stepCount && a.flags == b.flags &&
           titlePattern(a.title) == titlePattern(b.title);
}

std::string flagWords(std::int32_t flags)
{
    std::string words;
    const std::pair<std::int32_t, const char*> names[] = {
        {ParameterInfo::kIsBypass, "bypass"},     {ParameterInfo::kIsProgramChange, "program"},
        {ParameterInfo::kIsList, "list"},         {ParameterInfo::kIsReadOnly, "read-only"},
        {ParameterInfo::kIsHidden, "hidden"},     {ParameterInfo::kIsWrapAround, "wraps"},
    };
    for (const auto& [flag, name] : names) {
        if ((flags & flag) == 0) continue;
        if (!words.empty()) words += ", ";
        words += name;
    }
    if ((flags & ParameterInfo::kCanAutomate) == 0) words += words.empty() ? "not automatable" : ", not automatable";
    return words;
}

// Prints every parameter the controller lists: id, title, range, default (plain values, as
// --set takes them), units ("-" when the plug-in names none), steps (blank for continuous)
// and flags. A run of three or more alike parameters whose titles differ only in their
// numbers prints as one line.
void listParameters(const PluginInstance& plugin)
{
    const std::vector<ListedParameter> parameters = plugin.parameters();
    struct Row {
        std::string id, title;
        const ListedParameter* parameter;
    };
    std::vector<Row> rows;
    for (std::size_t i = 0; i < parameters.size();) {
        std::size_t end = i + 1;
        while (end < parameters.size() && sameKind(parameters[i], parameters[end])) ++end;
        if (end - i >= 3) {
            const ListedParameter& last = parameters[end - 1];
            std::string title = parameters[i].title;
            title += " .. ";
            title += last.title;
            title += " (";
            title += std::to_string(end - i);
            title += ')';
            std::string id = std::to_string(parameters[i].id);
            id += '-';
            id += std::to_string(last.id);
            rows.push_back({std::move(id), std::move(title), &parameters[i]});
        } else {
            end = i + 1;
            rows.push_back({std::to_string(parameters[i].id), parameters[i].title, &parameters[i]});
        }
        i = end;
    }
    std::size_t idWidth = 2;
    std::size_t titleWidth = 5;
    for (const Row& row : rows) {
        idWidth = std::max(idWidth, row.id.size());
        titleWidth = std::max(titleWidth, row.title.size());
    }

    std::fprintf(report, "%s: %zu parameters (plain values, as --set takes them)\n", plugin.getClassInfo().name,
                 parameters.size());
    std::fprintf(report, "%-*s  %-*s  %12s  %12s  %12s  %-8s  %5s  %s\n", static_cast<int>(idWidth), "id",
                 static_cast<int>(titleWidth), "title", "minimum", "maximum", "default", "units", "steps", "flags");
    for (const Row& row : rows) {
        const ListedParameter& p = *row.parameter;
        const std::string steps = p.stepCount > 0 ? std::to_string(p.stepCount) : std::string();
        std::fprintf(report, "%-*s  %-*s  %12s  %12s  %12s  %-8s  %5s  %s\n", static_cast<int>(idWidth), row.id.c_str(),
                     static_cast<int>(titleWidth), row.title.c_str(), shortNumber(p.minimum).c_str(),
                     shortNumber(p.maximum).c_str(), shortNumber(p.defaultValue).c_str(),
                     p.units.empty() ? "-" : p.units.c_str(), steps.c_str(), flagWords(p.flags).c_str());
    }
}

int render(PluginInstance& plugin, const Options& options)
{
    Audio input;
    std::string source;
    if (options.input.empty()) {
        input = generatedSignal();
        source = "generated test signal";
    } else {
        WavResult read = readWav(options.input);
        if (!read.ok) {
            std::fprintf(stderr, "vst3host: %s: %s\n", options.input.c_str(), read.error.c_str());
            return 1;
        }
        input = std::move(read.audio);
        source = options.input;
        if (input.channels.size() == 1) input.channels.push_back(input.channels.front());
    }

    // Every setting is checked before anything renders: a title the plug-in does not list, or
    // a value outside its range, ends the job with the range to choose from.
    const std::vector<ListedParameter> parameters = plugin.parameters();
    std::vector<std::pair<ListedParameter, double>> settings;
    for (const auto& setting : options.settings) {
        const std::string& title = setting.first;
        const double value = setting.second;
        const auto parameter = std::find_if(parameters.begin(), parameters.end(),
                                            [&](const ListedParameter& p) { return p.title == title; });
        if (parameter == parameters.end()) {
            std::fprintf(stderr, "vst3host: no parameter \"%s\" (--list shows the titles)\n", title.c_str());
            return 1;
        }
        const double low = std::min(parameter->minimum, parameter->maximum);
        const double high = std::max(parameter->minimum, parameter->maximum);
        if (value < low || value > high) {
            std::fprintf(stderr, "vst3host: %s for \"%s\" is outside %s .. %s%s%s\n", shortNumber(value).c_str(),
                         title.c_str(), shortNumber(low).c_str(), shortNumber(high).c_str(),
                         parameter->units.empty() ? "" : " ", parameter->units.c_str());
            return 1;
        }
        settings.emplace_back(*parameter, value);
    }

    const std::int32_t block = options.block;
    if (!plugin.prepare(input.sampleRate, block, kOffline)) {
        std::fprintf(stderr, "vst3host: %s\n", plugin.error().c_str());
        return 1;
    }

    const Owned<ParameterChanges> changes(new ParameterChanges());
    for (const auto& [parameter, value] : settings) {
        changes->add(parameter.id, 0, plugin.getController()->plainParamToNormalized(parameter.id, value));
    }

    const std::size_t inputFrames = input.frames();
    const auto totalFrames = inputFrames + static_cast<std::size_t>(options.tail * input.sampleRate);
    Audio output;
    output.sampleRate = input.sampleRate;
    output.channels.assign(2, std::vector<float>(totalFrames, 0.0f));
    std::vector<float> inLeft(static_cast<std::size_t>(block)), inRight(static_cast<std::size_t>(block));

    ProcessContext context{};
    context.sampleRate = input.sampleRate;
    context.tempo = 120.0;
    context.timeSigNumerator = 4;
    context.timeSigDenominator = 4;
    context.state = ProcessContext::kPlaying | ProcessContext::kTempoValid | ProcessContext::kTimeSigValid |
                    ProcessContext::kProjectTimeMusicValid;

    std::chrono::steady_clock::duration busy{};
    for (std::size_t done = 0; done < totalFrames;) {
        const auto frames =
            static_cast<std::int32_t>(std::min<std::size_t>(static_cast<std::size_t>(block), totalFrames - done));
        for (std::int32_t i = 0; i < frames; ++i) {
            const std::size_t f = done + static_cast<std::size_t>(i);
            inLeft[static_cast<std::size_t>(i)] = f < inputFrames ? input.channels[0][f] : 0.0f;
            inRight[static_cast<std::size_t>(i)] = f < inputFrames ? input.channels[1][f] : 0.0f;
        }
        float* inputs[2] = {inLeft.data(), inRight.data()};
        float* outputs[2] = {output.channels[0].data() + done, output.channels[1].data() + done};
        context.projectTimeSamples = static_cast<std::int64_t>(done);
        context.projectTimeMusic = static_cast<double>(done) / input.sampleRate * context.tempo / 60.0;
        context.barPositionMusic = std::floor(context.projectTimeMusic / 4.0) * 4.0;

        const auto start = std::chrono::steady_clock::now();
        plugin.process(inputs, 2, outputs, 2, frames, &context, changes.get());
        busy += std::chrono::steady_clock::now() - start;
        changes->clear();
        done += static_cast<std::size_t>(frames);
    }

    const std::string error = writeWav(options.output, output);
    if (!error.empty()) {
        std::fprintf(stderr, "vst3host: %s\n", error.c_str());
        return 1;
    }
    const std::optional<std::vector<char>> state = plugin.saveState();
    const double seconds = static_cast<double>(totalFrames) / input.sampleRate;
    const double busySeconds = std::chrono::duration<double>(busy).count();
    float peak = 0.0f;
    for (const std::vector<float>& channel : output.channels) {
        for (float sample : channel) peak = std::max(peak, std::fabs(sample));
    }

    std::fprintf(report, "%s through its VST 3 entry (%s)\n", plugin.getClassInfo().name, options.plugin.c_str());
    std::fprintf(report, "  input:      %s, %s s + %s s tail at %d Hz\n", source.c_str(),
                 number(static_cast<double>(inputFrames) / input.sampleRate, 2).c_str(),
                 number(options.tail, 2).c_str(), static_cast<int>(input.sampleRate));
    std::fprintf(report, "  model:      %s\n", modelInWords(state ? modelCodeFromState(*state) : "?").c_str());
    std::fprintf(report, "  latency:    %u samples\n",
                 static_cast<unsigned>(plugin.getProcessor()->getLatencySamples()));
    std::fprintf(report, "  speed:      %s s of audio in %s s, %s x real time (blocks of %d)\n",
                 number(seconds, 2).c_str(), number(busySeconds, 3).c_str(),
                 number(busySeconds > 0.0 ? seconds / busySeconds : 0.0, 1).c_str(), static_cast<int>(block));
    // What each setting became, as the plug-in shows it.
    for (const auto& [parameter, value] : settings) {
        String128 shown{};
        IEditController* controller = plugin.getController();
        const bool ok = controller->getParamStringByValue(parameter.id, controller->getParamNormalized(parameter.id),
                                                          shown) == kResultOk;
        std::fprintf(report, "  setting:    %s = %s%s%s\n", parameter.title.c_str(),
                     ok ? utf8Text(shown).c_str() : shortNumber(value).c_str(), parameter.units.empty() ? "" : " ",
                     parameter.units.c_str());
    }
    std::fprintf(report, "  output:     %s (peak %s)\n", options.output.c_str(), number(peak, 3).c_str());
    return 0;
}

// The editor's pictures: the plug view from createView, told of a frame, draws itself headless
// at 1x and 2x. The report names both files and the size the editor asked its frame for.
int snapshot(PluginInstance& plugin, const Options& options)
{
    IPlugView* view = plugin.getController()->createView("editor");
    if (view == nullptr) {
        std::fprintf(stderr, "vst3host: the plug-in has no editor view\n");
        return 1;
    }
    const Owned<IPlugView> held(view);
    const Owned<PlugFrameRecorder> frame(new PlugFrameRecorder());
    view->setFrame(frame.get());
    const Owned<IHeadlessSnapshot> headless = queryInterface<IHeadlessSnapshot>(view);
    if (!headless) {
        std::fprintf(stderr, "vst3host: the editor view cannot draw without a window\n");
        view->setFrame(nullptr);
        return 1;
    }
    std::vector<std::string> written;
    for (const int scale : {1, 2}) {
        const std::string path = options.snapshot + "-" + std::to_string(scale) + "x.png";
        if (headless->writeSnapshot(scale, path.c_str()) != kResultOk) {
            std::fprintf(stderr, "vst3host: the editor's picture at %dx was not written (%s)\n", scale, path.c_str());
            view->setFrame(nullptr);
            return 1;
        }
        written.push_back(path);
    }
    view->setFrame(nullptr);
    std::fprintf(report, "%s editor through its VST 3 view (%s)\n", plugin.getClassInfo().name, options.plugin.c_str());
    if (!frame->resizes.empty()) {
        const ViewRect& size = frame->resizes.back().size;
        std::fprintf(report, "  size:       %d x %d\n", static_cast<int>(size.getWidth()), static_cast<int>(size.getHeight()));
    }
    std::fprintf(report, "  editor 1x:  %s\n", written[0].c_str());
    std::fprintf(report, "  editor 2x:  %s\n", written[1].c_str());
    return 0;
}

int run(const Options& options)
{
    PluginModule module(options.plugin);
    if (!module.loaded()) {
        std::fprintf(stderr, "vst3host: cannot load %s: %s\n", options.plugin.c_str(), module.error().c_str());
        return 1;
    }
    const Owned<HostApplication> host(new HostApplication(u"Glimmerset test host"));
    PluginInstance plugin(module.getFactory(), host->unknown());
    if (!plugin.ok()) {
        std::fprintf(stderr, "vst3host: %s\n", plugin.error().c_str());
        return 1;
    }
    if (options.list) {
        listParameters(plugin);
        return 0;
    }
    if (!options.snapshot.empty()) return snapshot(plugin, options);
    return render(plugin, options);
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        const bool hasValue = i + 1 < argc;
        if (argument == "--plugin" && hasValue) {
            options.plugin = argv[++i];
        } else if (argument == "--in" && hasValue) {
            options.input = argv[++i];
        } else if (argument == "--out" && hasValue) {
            options.output = argv[++i];
        } else if (argument == "--block" && hasValue) {
            if (!parseInteger(argv[++i], options.block) || options.block < 1 || options.block > kLargestBlock) {
                return usage("--block needs a frame count (1 to 8192)");
            }
        } else if (argument == "--tail" && hasValue) {
            if (!parseNumber(argv[++i], options.tail) || options.tail < 0.0 || options.tail > kLongestTail) {
                return usage("--tail needs seconds (0 to 600)");
            }
        } else if (argument == "--set" && hasValue) {
            // The value follows the last '=': a title may hold one.
            const std::string_view setting = argv[++i];
            const std::size_t equals = setting.rfind('=');
            double value = 0.0;
            if (equals == std::string_view::npos || equals == 0 || !parseNumber(setting.substr(equals + 1), value)) {
                return usage("--set needs \"<parameter title>=<value>\" with a finite number");
            }
            options.settings.emplace_back(std::string(setting.substr(0, equals)), value);
        } else if (argument == "--list") {
            options.list = true;
        } else if (argument == "--snapshot" && hasValue) {
            options.snapshot = argv[++i];
            if (options.snapshot.empty()) return usage("--snapshot needs a path prefix");
        } else {
            return usage("unknown or incomplete option");
        }
    }
    if (options.plugin.empty()) return usage("--plugin is required");
    // The plug-in prints parts of its log on standard output: the report (the parameter list
    // or the render summary) goes apart.
    report = gs::hostkit::separateReport();
    const int status = run(options);
    std::fflush(report);
    return status;
}
