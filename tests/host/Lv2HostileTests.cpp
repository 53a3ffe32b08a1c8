// Hostile input through a real LV2 host (lilv): patch:Set messages that are
// not numbers, a huge input sample, and saved states made to hurt. Every case:
// no crash, no hang, the state as it should be, finite audio after it.

#include "Lv2TestHost.h"

#include <chrono>
#include <functional>
#include <limits>
#include <thread>

#if ! defined (KV_LV2_DIR)
 #error "KV_LV2_DIR must name the built bundle's folder"
#endif

using namespace kvhost;

namespace
{
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

std::vector<uint8_t> fromBase64 (const std::string& s)
{
    static const std::string table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::vector<uint8_t> out;
    uint32_t acc = 0;
    int bits = 0;
    for (char c : s)
    {
        const auto v = table.find (c);
        if (v == std::string::npos)
            continue;
        acc = (acc << 6) | (uint32_t) v;
        bits += 6;
        if (bits >= 8)
        {
            bits -= 8;
            out.push_back ((uint8_t) (acc >> bits));
        }
    }
    return out;
}

/** The chunk bytes as the host keeps them (the plug-in's state string). */
StateStore stateOfBytes (const std::vector<uint8_t>& bytes) { return stateWithString (encodeJuceBase64 (bytes)); }

StateStore stateOfXml (const std::string& xml) { return stateWithString (wrapState (xml)); }

/** One second of a test tone through inst; the count of output samples that are not finite or above the limiter's bound. */
int badSamplesInASecond (Instance& inst, float spike = 0.0f)
{
    std::vector<float> l (256), r (256), outL (256), outR (256);
    int bad = 0;
    for (int b = 0; b < 188; ++b)
    {
        for (int i = 0; i < 256; ++i)
            l[(size_t) i] = r[(size_t) i] = 0.4f * (float) std::sin (0.03 * (b * 256 + i));
        if (b == 3)
            l[100] = spike;
        inst.run (l.data(), r.data(), 256, outL.data(), outR.data());
        for (int i = 0; i < 256; ++i)
            bad += std::abs (outL[(size_t) i]) <= 1.0011697f && std::abs (outR[(size_t) i]) <= 1.0011697f ? 0 : 1;
    }
    return bad;
}

void letTimerRun() { std::this_thread::sleep_for (std::chrono::milliseconds (80)); }

} // namespace

// Measured: one NaN patch:Set on any of these left the output NaN for ever and
// put the NaN into the saved state; with the vowel voice, a crash.
TEST (Lv2Hostile, NaNFromPatchSetIsIgnored)
{
    ASSERT_NE (world().plugin, nullptr);
    for (const char* id : { "f1Cut", "f1Res", "f1Morph", "fb", "dub", "mix", "djup", "m1Amt", "out", "f1Type" })
    {
        SCOPED_TRACE (id);
        Instance inst;
        ASSERT_NE (inst.instance, nullptr);
        inst.setParams ({ { "f1Type", 5.0f }, { "fb", 0.5f }, { "dub", 0.4f }, { "m1Src", 1.0f }, { "m1Amt", 0.3f } });
        EXPECT_EQ (badSamplesInASecond (inst), 0);
        const auto before = inst.stateXml();

        inst.setParams ({ { id, kNaN } });
        letTimerRun();
        EXPECT_EQ (badSamplesInASecond (inst), 0);
        const auto after = inst.stateXml();
        EXPECT_EQ (after, before);
        EXPECT_EQ (after.find ("nan"), std::string::npos);

        inst.setParams ({ { id, 0.5f } });
        letTimerRun();
        EXPECT_EQ (badSamplesInASecond (inst), 0);
    }
}

// Measured: one input sample around -6e37 left the output NaN until the next activation.
TEST (Lv2Hostile, HugeInputSampleRecovers)
{
    Instance inst;
    ASSERT_NE (inst.instance, nullptr);
    inst.setParams ({ { "grus", 0.7f }, { "grusType", 2.0f }, { "grusPos", 2.0f }, { "fb", 0.6f } });
    letTimerRun();
    for (float spike : { -6.0e37f, 3.4e38f, std::numeric_limits<float>::infinity(), kNaN })
    {
        SCOPED_TRACE (spike);
        EXPECT_EQ (badSamplesInASecond (inst, spike), 0);
        EXPECT_EQ (badSamplesInASecond (inst), 0);
    }
}

TEST (Lv2Hostile, RefusedStatesChangeNothing)
{
    struct Case { const char* what; StateStore state; };
    const Case cases[] = {
        // Measured: JUCE's reader looped for ever.
        { "processing instruction then text", stateOfBytes (fromBase64 ("VkMyIRUAAAA8S1ZPUjI+PD9hPz54PC9LVk9SMj4A")) },
        // Measured: heap corruption.
        { "invalid UTF-8", stateOfBytes (fromBase64 ("VkMyIRAAAAA8S1ZPUjIgYj0iMSCgIi8+AA==")) },
        // Measured: a read past the end of the buffer.
        { "truncated UTF-8", stateOfBytes (fromBase64 ("VkMyIQ4AAAA8S1ZPUjIgbmFtZT0i/w==")) },
        // Measured: 35 s of expansion, then std::bad_alloc out of the restore; jalv died.
        { "nested entities", stateOfXml ("<?xml version=\"1.0\"?><!DOCTYPE KVOR2 [<!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">"
                                         "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
                                         "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
                                         "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">]>"
                                         "<KVOR2 name=\"&d;\"/>") },
        // Measured: a stack overflow in the XML reader.
        { "100,000 nested elements", stateOfXml ([] {
              std::string s;
              for (int i = 0; i < 100000; ++i)
                  s += "<KVOR2>";
              return s;
          }()) },
        { "repeated attribute", stateOfXml ("<KVOR2 name=\"a\" name=\"b\"/>") },
        { "other root", stateOfXml ("<KVOR3 name=\"a\"/>") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Instance inst;
        ASSERT_NE (inst.instance, nullptr);
        inst.setParams ({ { "f1Cut", 345.0f }, { "mix", 0.7f } });
        std::vector<float> l (64, 0.1f), r (64, 0.1f), ol (64), orr (64);
        inst.run (l.data(), r.data(), 64, ol.data(), orr.data());
        const auto before = inst.stateXml();
        inst.restoreState (c.state);
        EXPECT_EQ (inst.stateXml(), before);
        EXPECT_EQ (badSamplesInASecond (inst), 0);
    }
}

TEST (Lv2Hostile, TakenStatesCannotHurtAndSaveToAFixedPoint)
{
    struct Case { const char* what; StateStore state; std::function<void (const std::string&)> check; };
    const Case cases[] = {
        // Measured: the NaN of the second entry reached the engine and a vowel voice crashed the audio thread.
        { "second entry with NaN",
          stateOfBytes (fromBase64 ("VkMyIWsAAAA8S1ZPUjI+PFBBUkFNIGlkPSJmMVR5cGUiIHZhbHVlPSI1Ii8+PFBBUkFNIGlkPSJmMU1vcnBoIiB2YWx1ZT0iMC41Ii8+"
                                    "PFggaWQ9ImYxTW9ycGgiIHZhbHVlPSJuYW4iLz48L0tWT1IyPgA=")),
          [] (const std::string& xml) { EXPECT_NE (xml.find ("<PARAM id=\"f1Morph\" value=\"0.5\""), std::string::npos) << xml; } },
        // Measured: a 64,000 x 43,200 editor when it opened.
        { "scale 50", stateOfXml ("<KVOR2 uiScale=\"50\"/>"),
          [] (const std::string& xml)
          {
              const auto at = xml.find ("uiScale=\"");
              ASSERT_NE (at, std::string::npos);
              EXPECT_EQ (std::atof (xml.c_str() + at + 9), 0.0) << xml.substr (0, 200);
          } },
        // Measured: the chunk grew on every save and load, and kept a lower-case root.
        { "other element with a parameter ID, lower-case root", stateOfXml ("<kvor2><X id=\"out\" value=\"0.5\"/></kvor2>"),
          [] (const std::string& xml)
          {
              EXPECT_EQ (xml.find ("<X "), std::string::npos);
              EXPECT_NE (xml.find ("<KVOR2 "), std::string::npos);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Instance inst;
        ASSERT_NE (inst.instance, nullptr);
        EXPECT_EQ (inst.restoreState (c.state), LV2_STATE_SUCCESS);
        EXPECT_EQ (badSamplesInASecond (inst), 0);
        const auto saved = inst.saveState();
        const auto xml = inst.stateXml();
        c.check (xml);

        Instance second;
        ASSERT_NE (second.instance, nullptr);
        EXPECT_EQ (second.restoreState (saved), LV2_STATE_SUCCESS);
        EXPECT_EQ (second.stateXml(), xml);
    }
}
