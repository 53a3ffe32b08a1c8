// Texts measured against the boxes they are drawn in, in both languages:
// nothing runs under a neighbour, is cut short or squeezed.

#include "EditorTestUtils.h"
#include "editor/Controls.h"
#include "editor/StavLnF.h"
#include "plugin/Parameters.h"

#include <cmath>

namespace
{
float widthOf (const juce::Font& f, const juce::String& s)
{
    return f.getStringWidthFloat (s);
}

/** Height of a text wrapped to the given width. */
float wrappedHeight (const juce::Font& f, const juce::String& s, float width)
{
    juce::AttributedString as;
    as.append (s, f);
    as.setWordWrap (juce::AttributedString::byWord);
    juce::TextLayout layout;
    layout.createLayout (as, width);
    return layout.getHeight();
}

template <typename T, typename F>
void forEach (juce::Component& c, F&& f)
{
    if (auto* t = dynamic_cast<T*> (&c))
        f (*t);
    for (auto* child : c.getChildren())
        forEach<T> (*child, f);
}

juce::Image paintOf (juce::Component& c)
{
    juce::Image img (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g (img);
    c.paintEntireComponent (g, true);
    return img;
}
} // namespace

struct TextFit : kvtest::EditorFixture, ::testing::WithParamInterface<const char*>
{
    void SetUp() override
    {
        proc.setUiScale (1.0f);
        open (GetParam());
        ASSERT_EQ (sprak::tr ("UT"), juce::String (GetParam()) == "en" ? "OUT" : "UT");
    }
};

TEST_P (TextFit, TitleEndsBeforeTheLanguageToggle)
{
    const float end = (float) content().logoArea.getX() + widthOf (KvorContent::titleFont(), "KVOR DIVO");
    EXPECT_LE (end + 2.0f, (float) editor->getToggle().getX()) << "title ends at " << end;
}

TEST_P (TextFit, MeterLabelsFitSideBySide)
{
    auto& m = content().meter;
    const auto f = StavFonts::caption();
    const float in = widthOf (f, sprak::tr ("IN")), out = widthOf (f, sprak::tr ("UT"));
    EXPECT_LE (in, m.inLabelArea().getWidth());
    EXPECT_LE (out, m.outLabelArea().getWidth()) << sprak::tr ("UT") << " is " << out << " px";
    // "IN" from the left edge, "UT" up to the right edge: a gap between them.
    EXPECT_LT (m.inLabelArea().getX() + in + 2.0f, m.outLabelArea().getRight() - out);
    EXPECT_LE (m.outLabelArea().getRight(), (float) m.getWidth());
}

TEST_P (TextFit, PadLabelsStayClearOfThePuckAndTheGrid)
{
    auto& pad = content().glid.pad;
    const int W = pad.getWidth(), H = pad.getHeight();
    ASSERT_GT (W, 100);
    ASSERT_GT (H, 80);

    const auto ab = XYPad::labelArea (W, H);
    const auto big = StavFonts::button();
    const juce::Rectangle<float> a ((float) ab.getX(), (float) ab.getY(), widthOf (big, sprak::tr ("A")), big.getHeight());
    const juce::Rectangle<float> b ((float) ab.getRight() - widthOf (big, sprak::tr ("B")), (float) ab.getY(),
                                    widthOf (big, sprak::tr ("B")), big.getHeight());

    // Wherever the puck is, its halo (radius 16) keeps off both letters.
    for (float g : { 0.0f, 0.5f, 1.0f })
        for (float d : { 0.0f, 0.5f, 1.0f })
        {
            const auto p = XYPad::puckAt (g, d, W, H);
            const auto halo = juce::Rectangle<float> (32.0f, 32.0f).withCentre (p);
            EXPECT_FALSE (halo.intersects (a)) << "A under the puck at " << g << ", " << d;
            EXPECT_FALSE (halo.intersects (b)) << "B under the puck at " << g << ", " << d;
        }

    // The axis name fits its patch, and no grid line is drawn through it.
    const auto axis = XYPad::axisLabelArea (W, H);
    EXPECT_LE (widthOf (StavFonts::caption(), sprak::tr ("DJUP")), (float) axis.getWidth());
    const auto img = paintOf (pad);
    for (int y = axis.getY(); y < axis.getBottom(); ++y)
        EXPECT_NE (img.getPixelAt (W / 2, y).getARGB(), StavColours::line.getARGB()) << "grid line at y " << y;
}

TEST_P (TextFit, PadHaloStaysInsideThePad)
{
    auto& pad = content().glid.pad;
    const int W = pad.getWidth(), H = pad.getHeight();

    // The column next to the left edge at the puck's height looks the same
    // with the puck at the left end as with the puck far away.
    proc.setParam ("glid", 1.0f);
    proc.setParam ("djup", 1.0f);
    const auto away = paintOf (pad);
    proc.setParam ("glid", 0.0f);
    const auto near = paintOf (pad);
    const int y = juce::roundToInt (XYPad::puckAt (0.0f, 1.0f, W, H).y);
    for (int dy = -16; dy <= 16; ++dy)
        EXPECT_EQ (near.getPixelAt (0, y + dy).getARGB(), away.getPixelAt (0, y + dy).getARGB()) << dy;
}

TEST_P (TextFit, GlideStatusWrapsInsideItsArea)
{
    auto& glid = content().glid;
    const auto f = StavFonts::caption();
    const auto area = glid.statusArea;
    for (const char* s : { "B \xc3\xa4r sparat. Dra i plattan.", "Inget B \xc3\xa4n. Tryck Spara som B eller NYTT B." })
    {
        const auto text = sprak::tr (juce::String::fromUTF8 (s));
        const float h = wrappedHeight (f, text, (float) area.getWidth());
        EXPECT_LE (h, (float) area.getHeight()) << text << " needs " << h << " px";
    }
}

TEST_P (TextFit, RateChoicesAreNotSqueezed)
{
    auto& lnf = editor->getLookAndFeel();
    for (auto* box : content().rytm.rateBoxes)
    {
        const auto f = lnf.getComboBoxFont (*box);
        const float room = (float) box->getWidth() - 22.0f;
        for (int i = 0; i < box->getNumItems(); ++i)
            EXPECT_LE (widthOf (f, box->getItemText (i)), room) << box->getItemText (i);
    }
}

TEST_P (TextFit, KnobCaptionsFitTheirKnobs)
{
    const auto f = StavFonts::caption();
    int knobs = 0;
    forEach<Knob> (content(), [&] (Knob& k)
    {
        ++knobs;
        const auto t = sprak::tr (k.label);
        EXPECT_LE (widthOf (f, t), (float) k.getWidth()) << t.toStdString();
    });
    EXPECT_GT (knobs, 10);
}

TEST_P (TextFit, SourceTileNamesFitTheirTiles)
{
    const auto f = StavFonts::value();
    int tiles = 0;
    forEach<SourceTile> (content(), [&] (SourceTile& t)
    {
        ++tiles;
        const auto name = sprak::tr (kv::srcNames()[t.index + 1]);
        // The caption starts right of the tile's dot, 13.5 px in.
        EXPECT_LE (widthOf (f, name), (float) t.getWidth() - 15.0f) << name << " in a tile " << t.getWidth() << " wide";
    });
    EXPECT_GE (tiles, 9 + 7);
}

INSTANTIATE_TEST_SUITE_P (Languages, TextFit, ::testing::Values ("sv", "en"));

namespace
{
/** Relative luminance of an sRGB colour (WCAG). */
double luminance (juce::Colour c)
{
    auto lin = [] (juce::uint8 v)
    {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow ((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin (c.getRed()) + 0.7152 * lin (c.getGreen()) + 0.0722 * lin (c.getBlue());
}

double contrast (juce::Colour a, juce::Colour b)
{
    const double la = luminance (a), lb = luminance (b);
    return (juce::jmax (la, lb) + 0.05) / (juce::jmin (la, lb) + 0.05);
}
} // namespace

// At 60 % a 10.5 px caption was 6.3 px on screen, in a grey of 5.2 : 1 on
// the panels. Drawn into a reduced context, captions keep at least 7.5 px
// (down to the editor's smallest scale, 55 %, where 13 units give 7.15 px),
// take exactly the width they have at full size, so every text that fits
// its box at 100 % still fits, and turn lighter.
TEST (SmallCaptions, StayReadableAndKeepTheirWidthAtEveryScale)
{
    const juce::String sample = juce::String::fromUTF8 ("Återkoppl. Resonans · TRUMVALLA  ·  FILTERMASKIN");
    const float fullWidth = StavFonts::caption().getStringWidthFloat (sample);

    struct Case { float scale; float minPixels; double minContrast; };
    const Case cases[] = {
        { 2.0f,  21.0f, 5.0 }, // a high-density display: the full-size face
        { 1.0f,  10.5f, 5.0 },
        { 0.8f,  8.4f,  6.0 },
        { 0.7f,  7.5f,  7.0 },
        { 0.6f,  7.5f,  7.0 },
        { 0.55f, 7.15f, 7.0 },
    };
    for (const auto& c : cases)
    {
        juce::Image img (juce::Image::ARGB, 8, 8, true);
        juce::Graphics g (img);
        g.addTransform (juce::AffineTransform::scale (c.scale));

        const auto f = StavFonts::caption (g);
        EXPECT_GE (f.getHeight() * c.scale, c.minPixels - 0.01f) << "scale " << c.scale;
        EXPECT_NEAR (f.getStringWidthFloat (sample), fullWidth, 0.05f) << "scale " << c.scale;
        EXPECT_GE (contrast (StavFonts::captionColour (g), StavColours::panel), c.minContrast) << "scale " << c.scale;
        EXPECT_GE (contrast (StavFonts::captionColour (g), StavColours::ground), c.minContrast) << "scale " << c.scale;
    }

    // At full size the captions are the palette's own.
    juce::Image img (juce::Image::ARGB, 8, 8, true);
    juce::Graphics g (img);
    EXPECT_EQ (StavFonts::caption (g).getHeight(), StavFonts::captionHeight);
    EXPECT_EQ (StavFonts::captionColour (g), StavColours::muted);
}
