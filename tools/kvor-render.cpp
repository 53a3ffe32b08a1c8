// kvor-render: renders a WAV file (or the built-in demo loop) through the
// KVOR Divo processor, as a host would, and writes a 32-bit float WAV.
//
//   kvor-render [options] [input.wav] output.wav
//
// Options are listed in kOptions below; each one has a handler that fills
// Options. The stages of main() run in this order: read the input, build
// the processor, apply a preset, apply --set, print, render, write.

#include "plugin/PluginProcessor.h"
#include "model/Factory.h"
#include "WavInput.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#if __has_include(<valgrind/callgrind.h>)
 #include <valgrind/callgrind.h>
 // When the callgrind client header is present, these map to its start/stop requests; otherwise
 // the #else branch defines them as nothing, so the uses in run() compile either way.
 #define KV_START_INSTRUMENTATION CALLGRIND_START_INSTRUMENTATION
 #define KV_STOP_INSTRUMENTATION CALLGRIND_STOP_INSTRUMENTATION
#else
 #define KV_START_INSTRUMENTATION
 #define KV_STOP_INSTRUMENTATION
#endif

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>

namespace
{

//==============================================================================
// Options

struct Options
{
    // Applied in this order after any preset, so a later --set of the same ID overrides an earlier
    // one.
    std::vector<std::pair<juce::String, float>> sets; // --set id=value, in order
    double bpm = 128.0;
    // Left empty unless given, so run() can tell an explicit rate (which must equal an input
    // file's rate) from the 48000 default used for the demo loop.
    std::optional<double> rate;                       // --rate (the demo loop's rate; must match an input file)
    int block = 512;
    bool printParams = false;
    bool help = false;
    std::optional<int> preset;                        // --preset N
    int idleTicks = 0;                                // --idle-ticks N
    bool listPresets = false;
    juce::StringArray positional;                     // [input.wav] output.wav
};

/** Thrown for bad input; main prints the message and exits with status 1. */
struct Refusal
{
    juce::String message;
};

// Never returns, so callers use it as a guard and need no else branch after it.
[[noreturn]] void refuse (const juce::String& message) { throw Refusal { message }; }

/** A whole-text decimal number, finite, or nothing. */
std::optional<double> parseNumber (const juce::String& text)
{
    // Trimming first lets " 1.5 " pass, while an empty or blank text returns nothing before strtod
    // runs.
    const auto s = text.trim().toStdString();
    if (s.empty())
        return std::nullopt;
    char* end = nullptr;
    const double v = std::strtod (s.c_str(), &end);
    // The whole trimmed text must be consumed ("12abc" stops early) and infinities and NaN are
    // rejected, so only finite numbers reach the callers' range checks.
    if (end != s.c_str() + s.size() || ! std::isfinite (v))
        return std::nullopt;
    return v;
}

std::optional<int> parseInt (const juce::String& text)
{
    const auto v = parseNumber (text);
    // The 1e9 bound keeps the cast below inside int range; "3.0" passes as 3, while "3.5" fails
    // the floor test.
    if (! v || *v != std::floor (*v) || std::abs (*v) > 1.0e9)
        return std::nullopt;
    return (int) *v;
}

struct OptionSpec
{
    const char* name;
    const char* valueName; // nullptr: a flag without a value
    const char* help;
    // Called with the text after the option; flags receive an empty string and ignore it.
    std::function<void (Options&, const juce::String&)> apply;
};

const std::vector<OptionSpec>& optionSpecs()
{
    // Built once on first use and shared by parseArgs and printHelp, so the help text and the
    // accepted names come from the same table.
    static const std::vector<OptionSpec> specs {
        { "--set", "ID=VALUE", "set a parameter by ID to a plain value (repeatable)",
          [] (Options& o, const juce::String& v)
          {
              const int eq = v.indexOfChar ('=');
              // eq <= 0 covers both a missing '=' (-1) and an empty ID ("=3").
              if (eq <= 0)
                  refuse ("--set needs ID=VALUE, got \"" + v + "\"");
              const auto id = v.substring (0, eq).trim();
              const auto value = parseNumber (v.substring (eq + 1));
              if (! value)
                  refuse ("--set " + id + ": \"" + v.substring (eq + 1) + "\" is not a number");
              // The value is stored unchecked against the processor here; run() checks each ID
              // once the processor exists.
              o.sets.emplace_back (id, (float) *value);
          } },
        { "--bpm", "BPM", "tempo of the play head (default 128)",
          [] (Options& o, const juce::String& v)
          {
              const auto bpm = parseNumber (v);
              if (! bpm || *bpm < 1.0 || *bpm > 999.0)
                  refuse ("--bpm must be a number from 1 to 999, got \"" + v + "\"");
              o.bpm = *bpm;
          } },
        { "--rate", "HZ", "sample rate of the demo loop (default 48000; an input file keeps its own)",
          [] (Options& o, const juce::String& v)
          {
              const auto rate = parseNumber (v);
              if (! rate || *rate < 8000.0 || *rate > 384000.0)
                  refuse ("--rate must be a number from 8000 to 384000, got \"" + v + "\"");
              o.rate = *rate;
          } },
        { "--block", "N", "block size in samples (default 512)",
          [] (Options& o, const juce::String& v)
          {
              const auto n = parseInt (v);
              if (! n || *n < 1 || *n > 65536)
                  refuse ("--block must be a whole number from 1 to 65536, got \"" + v + "\"");
              o.block = *n;
          } },
        { "--preset", "N", "load factory preset N (0 to 299) before --set is applied",
          [] (Options& o, const juce::String& v)
          {
              const auto n = parseInt (v);
              // The upper bound comes from the factory list size, so with 300 entries valid
              // indices are 0 to 299.
              if (! n || *n < 0 || *n >= (int) kv::factoryList().size())
                  refuse ("--preset must be a whole number from 0 to " + juce::String ((int) kv::factoryList().size() - 1)
                          + ", got \"" + v + "\"");
              o.preset = *n;
          } },
        { "--idle-ticks", "N", "run the editor timer N times after rendering, with nothing changed (for measurements)",
          [] (Options& o, const juce::String& v)
          {
              const auto n = parseInt (v);
              if (! n || *n < 0 || *n > 1000000)
                  refuse ("--idle-ticks must be a whole number from 0 to 1000000, got \"" + v + "\"");
              o.idleTicks = *n;
          } },
        { "--list-presets", nullptr, "print the factory presets (index, category, name)",
          [] (Options& o, const juce::String&) { o.listPresets = true; } },
        { "--print-params", nullptr, "print the 111 parameter values (ID and plain value, host order) before rendering",
          [] (Options& o, const juce::String&) { o.printParams = true; } },
        { "--help", nullptr, "show this help",
          [] (Options& o, const juce::String&) { o.help = true; } },
    };
    return specs;
}

void printHelp()
{
    std::printf ("usage: kvor-render [options] [input.wav] output.wav\n"
                 "Renders input.wav (mono or stereo), or without it the built-in demo loop\n"
                 "(four bars of 128 bpm techno), through KVOR Divo into a 32-bit float WAV.\n"
                 "With --print-params the output file may be left out.\n\noptions:\n");
    for (const auto& s : optionSpecs())
    {
        // A flag prints only its name; a valued option adds its placeholder, e.g. "--block N",
        // padded to 22 columns by the format below.
        const auto head = juce::String (s.name) + (s.valueName != nullptr ? juce::String (" ") + s.valueName : juce::String());
        std::printf ("  %-22s %s\n", head.toRawUTF8(), s.help);
    }
}

Options parseArgs (const juce::StringArray& args)
{
    Options o;
    for (int i = 0; i < args.size(); ++i)
    {
        // Anything not starting with "--" is positional, so a file name may appear before, between
        // or after options.
        const auto& a = args[i];
        if (! a.startsWith ("--"))
        {
            o.positional.add (a);
            continue;
        }
        auto name = a;
        juce::String value;
        bool inlineValue = false;
        // "--bpm=120" splits at the first '=' into name "--bpm" and value "120"; "--set=gain=0.5"
        // takes the branch below and keeps "gain=0.5" whole as its value.
        if (a.containsChar ('=') && ! a.startsWith ("--set="))
        {
            name = a.upToFirstOccurrenceOf ("=", false, false);
            value = a.fromFirstOccurrenceOf ("=", false, false);
            inlineValue = true;
        }
        else if (a.startsWith ("--set="))
        {
            name = "--set";
            value = a.fromFirstOccurrenceOf ("=", false, false);
            inlineValue = true;
        }

        const OptionSpec* spec = nullptr;
        for (const auto& s : optionSpecs())
            if (name == s.name)
                spec = &s;
        // Names must match exactly; there are no abbreviations.
        if (spec == nullptr)
            refuse ("unknown option " + name + " (see --help)");

        // Without an inline value the next argument is consumed as the value, even if it starts
        // with "--", and the loop index skips past it.
        if (spec->valueName != nullptr && ! inlineValue)
        {
            if (i + 1 >= args.size())
                refuse (name + " needs a value " + spec->valueName);
            value = args[++i];
        }
        else if (spec->valueName == nullptr && inlineValue)
        {
            refuse (name + " takes no value");
        }
        spec->apply (o, value);
    }
    return o;
}

//==============================================================================
// Audio

struct Audio
{
    // Holds the generated demo loop; demoLoop always makes two channels, which Input::read relies
    // on.
    juce::AudioBuffer<float> buffer; // 1 or 2 channels
    double rate = 48000.0;
};

/** What is rendered: a WAV file read block by block, or the demo loop held in memory. */
struct Input
{
    int channels = 2;
    double rate = 48000.0;

    // frames reads through a reference to *file, so both stay owned by the same Input; moving the
    // Input moves only the pointers, and the objects they point at stay put.
    std::unique_ptr<kvrender::FileSource> file;
    std::unique_ptr<kvrender::WavFrames> frames;
    juce::String path;

    Audio demo;
    // Frame index of the next demo sample to hand out, advanced by each read.
    int demoPos = 0;

    /** The next block of up to max frames (a mono input fills only left); 0 at the end. */
    int read (float* left, float* right, int max)
    {
        // A file input is streamed; a negative count from WavFrames is turned into a Refusal,
        // which renderToFile catches to clean up its partial output.
        if (frames != nullptr)
        {
            const int n = frames->read (left, right, max);
            if (n < 0)
                refuse ("cannot read " + path + ": read error (did the file change?)");
            return n;
        }
        // Returns a short count for the last block and 0 once demoPos reaches the end, which ends
        // the render loop.
        const int n = std::min (max, demo.buffer.getNumSamples() - demoPos);
        std::copy_n (demo.buffer.getReadPointer (0, demoPos), n, left);
        std::copy_n (demo.buffer.getReadPointer (1, demoPos), n, right);
        demoPos += n;
        return n;
    }
};

/** Opens a WAV file: its header and chunks are checked here, its frames are read while rendering. */
Input openWav (const juce::File& file)
{
    Input in;
    in.path = file.getFullPathName();
    if (! file.existsAsFile())
        refuse ("cannot read " + in.path + ": no such file");
    in.file = std::make_unique<kvrender::FileSource> (in.path.toStdString());
    if (! in.file->isOpen())
        refuse ("cannot read " + in.path);

    kvrender::WavInfo info;
    // readWavInfo reports a problem as a non-empty text, which becomes the refusal message after
    // the path.
    const auto why = kvrender::readWavInfo (*in.file, info);
    if (! why.empty())
        refuse (in.path + ": " + juce::String (why));
    in.channels = info.channels;
    in.rate = info.rate;
    // Created only after the header checks pass, so a refused file never gets a frame reader.
    in.frames = std::make_unique<kvrender::WavFrames> (*in.file, info);
    return in;
}

/** Four bars of 128 bpm techno: kick on the beats, hats on the off-beats and
    sixteenths, a rolling bass between the kicks. Deterministic. */
Audio demoLoop (double rate)
{
    constexpr double bpm = 128.0;
    const double beat = 60.0 / bpm;
    // At 128 bpm a beat is 0.46875 s; 16 beats at 48000 Hz give 7.5 s, i.e. 360000 frames.
    const int total = (int) std::lround (16 * beat * rate);

    Audio a;
    a.rate = rate;
    a.buffer.setSize (2, total);
    a.buffer.clear();
    auto* L = a.buffer.getWritePointer (0);
    auto* R = a.buffer.getWritePointer (1);

    const auto addAt = [&] (double startSeconds, double lengthSeconds, float panL, float panR,
                            const std::function<float (double)>& voice)
    {
        // The start is rounded and the length truncated; the loop stops at total, so a sound that
        // would run past the end is cut off.
        const int s0 = (int) std::lround (startSeconds * rate);
        const int n = (int) (lengthSeconds * rate);
        for (int i = 0; i < n && s0 + i < total; ++i)
        {
            // Each voice sees time measured from its own start, in seconds.
            const float v = voice (i / rate);
            L[s0 + i] += panL * v;
            R[s0 + i] += panR * v;
        }
    };

    // Kick: a sine swept from 150 Hz down to 45 Hz with an exponential decay.
    const auto kick = [] (double t)
    {
        const double f0 = 150.0, f1 = 45.0, k = 25.0;
        // The phase is the integral of the frequency 45 + 105·e^(-25t) Hz, so the pitch glides
        // smoothly from 150 Hz to 45 Hz without jumps.
        const double phase = 2.0 * juce::MathConstants<double>::pi * (f1 * t + (f0 - f1) * (1.0 - std::exp (-k * t)) / k);
        // The exp(-7t) decay leaves about 0.038 of the level by the end of one beat (t = 0.46875
        // s).
        return (float) (0.9 * std::sin (phase) * std::exp (-t * 7.0));
    };

    // Hats: high-passed noise bursts.
    juce::Random noise (0x4b564f52);
    // Every burst draws from one noise generator with a fixed seed, so the output is repeatable,
    // but the order of the addAt calls decides which samples each hat gets.
    const auto hat = [&noise, rate] (double decay, float level)
    {
        // Each call to hat() returns a voice with its own filter state, so bursts do not share
        // history.
        return [&noise, decay, level, rate, prev = 0.0f, hp = 0.0f] (double t) mutable
        {
            const float x = noise.nextFloat() * 2.0f - 1.0f;
            // The difference x - prev removes low frequencies, and the 0.6 factor sets how quickly
            // the filter's output decays.
            hp = 0.6f * (hp + x - prev); // one-pole high-pass
            prev = x;
            juce::ignoreUnused (rate);
            return (float) (level * hp * std::exp (-t / decay));
        };
    };

    // Bass: a filtered saw on the off-beat sixteenths.
    const auto bass = [rate] (double freq)
    {
        return [freq, rate, lp = 0.0f] (double t) mutable
        {
            const double ph = std::fmod (t * freq, 1.0);
            const float saw = (float) (2.0 * ph - 1.0);
            // The one-pole low-pass coefficient for 400 Hz; at 48000 Hz it is 1 - e^(-0.0524) ≈
            // 0.051.
            const float g = (float) (1.0 - std::exp (-2.0 * juce::MathConstants<double>::pi * 400.0 / rate));
            lp += g * (saw - lp);
            // Rises linearly over 2.5 ms (t·400 reaches 1), then decays by exp(-9t), which avoids
            // a click at the note start.
            const double env = std::min (1.0, t * 400.0) * std::exp (-t * 9.0);
            return (float) (0.35 * lp * env);
        };
    };

    // Indexed by b / 4 below, so beats 0–3 use the first note, beats 4–7 the second, and so on.
    const double notes[4] = { 55.0, 55.0, 65.41, 49.0 }; // A1 A1 C2 G1, one per bar
    for (int b = 0; b < 16; ++b)
    {
        const double t = b * beat;
        addAt (t, beat, 1.0f, 1.0f, kick);
        addAt (t + beat * 0.5, 0.12, 0.7f, 1.0f, hat (0.035, 0.5f));
        addAt (t + beat * 0.25, 0.05, 1.0f, 0.6f, hat (0.012, 0.25f));
        addAt (t + beat * 0.75, 0.05, 0.6f, 1.0f, hat (0.012, 0.25f));
        // The bass plays on the second, third and fourth sixteenths of each beat, leaving the
        // first one to the kick, each note lasting 0.22 beat.
        for (int s : { 1, 2, 3 })
            addAt (t + beat * 0.25 * s, beat * 0.22, 1.0f, 1.0f, bass (notes[b / 4]));
    }
    return a;
}

struct Level
{
    float peak = 0.0f;
    float rms = 0.0f;
};

juce::String describe (const Level& l)
{
    // Converts amplitude to dBFS: a peak of 0.5 gives 20·log10(0.5) ≈ -6.02 dBFS; zero is shown as
    // -inf instead of taking log10(0).
    const auto db = [] (float v) { return v > 0.0f ? juce::String (20.0 * std::log10 ((double) v), 2) + " dBFS" : juce::String ("-inf dBFS"); };
    return "peak " + juce::String (l.peak, 6) + " (" + db (l.peak) + "), rms " + juce::String (l.rms, 6) + " (" + db (l.rms) + ")";
}

/** A play head that is always playing, with the position of the current block. */
struct RenderPlayHead : juce::AudioPlayHead
{
    double bpm = 128.0, rate = 48000.0;
    juce::int64 samplePos = 0;

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo p;
        p.setIsPlaying (true);
        p.setBpm (bpm);
        p.setTimeSignature (TimeSignature { 4, 4 });
        p.setTimeInSamples (samplePos);
        p.setTimeInSeconds ((double) samplePos / rate);
        // Quarter notes elapsed: at 48000 Hz and 128 bpm, sample 48000 is 1 s and 128/60 ≈ 2.133
        // ppq.
        p.setPpqPosition ((double) samplePos / rate * bpm / 60.0);
        return p;
    }
};

/** Peak and sum of squares over the blocks seen so far. */
struct LevelMeter
{
    float peak = 0.0f;
    // Stored in double so that long renders summing millions of squares keep their precision.
    double sum = 0.0;
    double count = 0.0;

    void add (const juce::AudioBuffer<float>& b, int channels, int n)
    {
        for (int c = 0; c < channels; ++c)
        {
            const auto* d = b.getReadPointer (c);
            for (int i = 0; i < n; ++i)
            {
                peak = std::max (peak, std::abs (d[i]));
                sum += (double) d[i] * d[i];
            }
        }
        // Counts samples over all channels together, so the rms covers every channel at once; a
        // mono input counts only its one channel.
        count += (double) channels * n;
    }

    // With no samples seen, the rms is 0 rather than the result of dividing by zero.
    Level level() const { return { peak, count > 0 ? (float) std::sqrt (sum / count) : 0.0f }; }
};

struct Rendered
{
    Level in, out;
    juce::int64 samples = 0;
};

/** Renders the input block by block through proc and writes a 32-bit float
    stereo WAV. It is written next to the target and moved into place at the
    end, so a failure at any point leaves no output file behind. */
Rendered renderToFile (KvorProcessor& proc, Input& in, const Options& o, const juce::File& file)
{
    const bool mono = in.channels == 1;

    auto layout = proc.getBusesLayout();
    // The input bus follows the file (mono or stereo), while the buffer passed to processBlock
    // always has two channels.
    layout.inputBuses.getReference (0) = mono ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    if (! proc.setBusesLayout (layout))
        refuse ("the processor refused the bus layout");
    proc.setRateAndBufferSizeDetails (in.rate, o.block);

    RenderPlayHead head;
    head.bpm = o.bpm;
    head.rate = in.rate;
    // head is local, so every exit path below detaches it before the function leaves.
    proc.setPlayHead (&head);
    proc.prepareToPlay (in.rate, o.block);

    // A hidden sibling in the same directory, e.g. ".out.wav.part", so the final move stays within
    // one directory.
    const auto temp = file.getSiblingFile ("." + file.getFileName() + ".part");
    std::unique_ptr<juce::AudioFormatWriter> writer;
    {
        auto stream = temp.createOutputStream();
        if (stream == nullptr)
            refuse ("cannot write " + file.getFullPathName());
        juce::WavAudioFormat wav;
        // The writer gets the raw stream pointer, 2 channels, 32 bits; the stream's ownership is
        // handed over only once creation succeeds.
        writer.reset (wav.createWriterFor (stream.get(), in.rate, 2, 32, {}, 0));
        if (writer == nullptr)
        {
            // The stream is closed before the temporary file is deleted.
            stream.reset();
            temp.deleteFile();
            refuse ("cannot write " + file.getFullPathName() + ": no WAV writer for this format");
        }
        stream.release(); // owned by the writer now
    }
    const auto fail = [&] (const juce::String& message)
    {
        // Resetting the writer closes the stream before the temporary file is removed; refuse then
        // throws, so fail never returns.
        writer.reset();
        temp.deleteFile();
        proc.setPlayHead (nullptr);
        refuse (message);
    };

    juce::AudioBuffer<float> block (2, o.block);
    juce::MidiBuffer midi;
    LevelMeter inLevel, outLevel;
    Rendered r;

    for (;;)
    {
        // Restores the full block size after a shorter final block; avoidReallocating keeps the
        // same storage, and old contents are not kept.
        block.setSize (2, o.block, false, false, true);
        int len = 0;
        try
        {
            len = in.read (block.getWritePointer (0), block.getWritePointer (1), o.block);
        }
        catch (const Refusal& why)
        {
            // A read error goes through fail so the partial file is deleted and the play head
            // detached before the Refusal reaches main.
            fail (why.message);
        }
        if (len == 0)
            break;
        // keepExisting is true here so the samples just read survive the shrink to len.
        block.setSize (2, len, true, false, true);
        // Measured before the right channel is cleared, so a mono input is metered on its one
        // channel only.
        inLevel.add (block, in.channels, len);
        if (mono)
            block.clear (1, 0, len);

        // The play head reports the position of this block's first frame, counted from zero.
        head.samplePos = r.samples;
        proc.processBlock (block, midi);
        outLevel.add (block, 2, len);

        // Always writes both channels of the processed block.
        if (! writer->writeFromAudioSampleBuffer (block, 0, len))
            fail ("cannot write " + file.getFullPathName() + ": write error");
        r.samples += len;
    }

    proc.releaseResources();
    proc.setPlayHead (nullptr);
    // The header must be finished before the file is moved into place.
    writer.reset(); // finishes the header
    // The move happens only after every block was written, so the target is replaced only by a
    // complete file.
    if (! temp.moveFileTo (file))
    {
        temp.deleteFile();
        refuse ("cannot write " + file.getFullPathName());
    }
    r.in = inLevel.level();
    r.out = outLevel.level();
    return r;
}

int run (const juce::StringArray& args)
{
    const auto o = parseArgs (args);
    if (o.help)
    {
        printHelp();
        return 0;
    }

    // Positional arguments: [input.wav] output.wav
    juce::File inFile, outFile;
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    if (o.positional.size() > 2)
        refuse ("too many file arguments (see --help)");
    // With two names, the first is the input; the last name given is always the output.
    if (o.positional.size() == 2)
        inFile = cwd.getChildFile (o.positional[0]);
    if (o.positional.size() >= 1)
        outFile = cwd.getChildFile (o.positional[o.positional.size() - 1]);
    // Only listing presets or printing parameters may run without an output file.
    if (outFile == juce::File() && ! o.printParams && ! o.listPresets)
        refuse ("no output file given (see --help)");
    // Both paths are resolved against the current directory, so "a.wav" and "./a.wav" count as the
    // same file.
    if (outFile != juce::File() && inFile == outFile)
        refuse ("the output file must differ from the input file");
    // Checked up front so a missing directory is reported before any work is done.
    if (outFile != juce::File() && ! outFile.getParentDirectory().isDirectory())
        refuse ("cannot write " + outFile.getFullPathName() + ": no such directory");

    if (o.listPresets)
    {
        const auto& list = kv::factoryList();
        for (size_t i = 0; i < list.size(); ++i)
            std::printf ("%3d  %-7s  %s\n", (int) i, kv::catName (list[i].cat), list[i].entryName);
        // Listing alone ends here; with an output or --print-params the run continues.
        if (outFile == juce::File() && ! o.printParams)
            return 0;
    }

    // Check the input before anything is built, so bad input ends here.
    Input in;
    if (inFile != juce::File())
    {
        in = openWav (inFile);
        // An input file keeps its own rate, so --rate may only restate it.
        if (o.rate && *o.rate != in.rate)
            refuse ("--rate " + juce::String (*o.rate) + " differs from the input file's rate " + juce::String (in.rate));
    }
    else if (outFile != juce::File())
    {
        // The demo loop is built only when something will be rendered; --print-params without an
        // output skips it.
        in.demo = demoLoop (o.rate.value_or (48000.0));
        in.rate = in.demo.rate;
        in.channels = 2;
    }

    // Built only after all input checks, so a refused input never constructs the processor.
    KvorProcessor proc;

    // Preset stage.
    if (o.preset)
        proc.applyFactory (*o.preset);

    // Parameter stage: every ID is checked before any is set.
    for (const auto& [id, value] : o.sets)
        if (proc.indexOf (id) < 0)
            refuse ("unknown parameter ID \"" + id + "\"");
    // Runs only once every ID has been found, so a bad ID is refused before any value is set; sets
    // follow the preset, so they override it.
    for (const auto& [id, value] : o.sets)
        proc.setParam (id, value);
    proc.timerCallback(); // the engine takes the new values from the first block on

    if (o.printParams)
        for (auto* p : proc.params)
            std::printf ("%s %.9g\n", p->paramID.toRawUTF8(), (double) proc.getParam (p->paramID));

    if (outFile == juce::File())
        return 0;

    // Under callgrind started with --instr-atstart=no, only the rendering
    // and the timer ticks are instrumented (no cost otherwise).
    KV_START_INSTRUMENTATION;
    const auto result = renderToFile (proc, in, o, outFile);
    // Runs after the render, with no parameter changes, so only the editor timer's idle cost is
    // measured.
    for (int i = 0; i < o.idleTicks; ++i)
        proc.timerCallback();
    KV_STOP_INSTRUMENTATION;

    std::printf ("in:  %s\n", describe (result.in).toRawUTF8());
    std::printf ("out: %s\n", describe (result.out).toRawUTF8());
    std::printf ("wrote %s (%lld samples, %g Hz, 32-bit float stereo)\n",
                  outFile.getFullPathName().toRawUTF8(), (long long) result.samples, in.rate);
    return 0;
}

} // namespace

int main (int argc, char* argv[])
{
    juce::StringArray args;
    // argv[0] is skipped; the rest are taken as UTF-8.
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    // Lives for the whole of run, so JUCE is set up before the processor is built and shut down
    // only after it is destroyed.
    juce::ScopedJuceInitialiser_GUI juce;
    try
    {
        return run (args);
    }
    catch (const Refusal& r)
    {
        // Every refusal from parsing, checking or rendering ends here with its message on stderr
        // and exit status 1.
        std::fprintf (stderr, "kvor-render: %s\n", r.message.toRawUTF8());
        return 1;
    }
}
