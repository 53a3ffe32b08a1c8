/*
 * Builds the factory presets: each one is a Patch generated from a category and a seed by a small
 * deterministic random stream, so a preset is stored as two numbers plus a name and an output
 * gain. generate starts from zeroPatch, applies common and then one category function, all drawing
 * through one Draws object whose PresetRng advances on every draw. The order and number of draws
 * therefore define every preset: inserting, removing or reordering a draw, or changing a range,
 * changes that value and every later value of the same preset. factoryList turns the name table
 * into entries whose category and seed follow from the list position.
 */
#include "Factory.h"

namespace kv
{

namespace
{
    // One row of the table; gain is the preset's output level, copied into its FactoryEntry.
    struct NamedGain
    {
        const char* name;
        float gain;
    };

    // Names and output levels in list order; the category and seed follow from the position.
    constexpr NamedGain kFactoryNames[kNumFactory] = {
    { "Ångande Våg", 0.972f },
    { "Glödande Signal", 0.949f },
    { "Droppande Pråm", 1.037f },
    { "Sotig Docka", 0.935f },
    { "Svajande Motor", 0.889f },
    { "Djup Ledning", 0.929f },
    { "Skramlande Docka", 0.814f },
    { "Tyst Silo", 0.826f },
    { "Svajande Spole", 0.942f },
    { "Sur Spole", 0.817f },
    { "Djup Kanal", 0.957f },
    { "Rostig Pöl", 0.893f },
    { "Vaken Spricka", 0.894f },
    { "Kall Tunnel", 0.878f },
    { "Sömnig Våg", 0.863f },
    { "Ångande Varv", 1.103f },
    { "Sotig Tunnel", 0.828f },
    { "Rostig Bunker", 0.923f },
    { "Kladdig Pump", 0.849f },
    { "Mörk Dimma", 0.872f },
    { "Glödande Våg", 0.722f },
    { "Elektrisk Brunn", 1.232f },
    { "Skev Schakt", 0.962f },
    { "Kall Sluss", 0.862f },
    { "Ihålig Fläkt", 0.967f },
    { "Vaken Avlopp", 0.810f },
    { "Droppande Slang", 0.842f },
    { "Svettig Pråm", 0.949f },
    { "Oljig Varv", 0.897f },
    { "Pulserande Damm", 0.976f },
    { "Kladdig Slang", 1.479f },
    { "Kall Kittel", 0.929f },
    { "Djup Avlopp", 0.962f },
    { "Svajande Kalfon", 0.861f },
    { "Trasig Brunn", 0.892f },
    { "Glödande Sump", 0.895f },
    { "Trasig Kalfon", 1.223f },
    { "Djup Rost", 1.141f },
    { "Mullrande Ånga", 0.903f },
    { "Dimmig Spricka", 0.939f },
    { "Svettig Slang", 0.844f },
    { "Trasig Ledning", 0.855f },
    { "Dimmig Varv", 0.994f },
    { "Sömnig Grotta", 0.922f },
    { "Sned Brunn", 0.995f },
    { "Ångande Puls", 0.953f },
    { "Mullrande Kalfon", 0.835f },
    { "Droppande Källare", 0.946f },
    { "Sned Källare", 0.883f },
    { "Vaken Kalfon", 0.974f },
    { "Blöt Kulvert", 0.688f },
    { "Läckande Slang", 0.954f },
    { "Ångande Kaj", 0.862f },
    { "Läckande Motor", 0.515f },
    { "Sjunkande Natt", 0.836f },
    { "Oljig Hall", 0.485f },
    { "Pulserande Dimma", 0.901f },
    { "Glödande Silo", 0.840f },
    { "Rostig Dimma", 0.989f },
    { "Vibrerande Pump", 0.869f },
    { "Böjd Kanal", 0.778f },
    { "Ångande Pump", 0.908f },
    { "Droppande Avlopp", 0.944f },
    { "Kvorig Ventil", 0.663f },
    { "Dimmig Spole", 0.713f },
    { "Sjunkande Dränering", 0.863f },
    { "Hal Ugn", 0.579f },
    { "Tung Varv", 0.759f },
    { "Dimmig Schakt", 0.740f },
    { "Vibrerande Spole", 0.881f },
    { "Sur Turbin", 0.911f },
    { "Kall Sump", 0.892f },
    { "Andande Silo", 0.800f },
    { "Andande Grotta", 0.398f },
    { "Mullrande Grotta", 0.807f },
    { "Mullrande Avlopp", 0.977f },
    { "Skramlande Dimma", 0.918f },
    { "Rostig Kittel", 0.670f },
    { "Djup Varv", 0.922f },
    { "Vibrerande Ånga", 0.865f },
    { "Svettig Dränering", 0.808f },
    { "Böjd Pråm", 0.721f },
    { "Våt Motor", 0.887f },
    { "Svettig Docka", 0.532f },
    { "Oljig Natt", 0.940f },
    { "Våt Mögel", 0.832f },
    { "Mullrande Valv", 0.874f },
    { "Sned Dränering", 0.984f },
    { "Brusande Golv", 0.695f },
    { "Kall Pump", 0.763f },
    { "Droppande Dränering", 0.405f },
    { "Sömnig Tank", 1.048f },
    { "Kladdig Fläkt", 0.398f },
    { "Läckande Fläck", 0.797f },
    { "Blöt Spole", 0.787f },
    { "Frusen Rost", 0.938f },
    { "Skev Turbin", 0.535f },
    { "Frusen Docka", 0.903f },
    { "Pulserande Hall", 0.945f },
    { "Tyst Signal", 0.756f },
    { "Sned Avlopp", 1.099f },
    { "Gnisslande Brunn", 1.185f },
    { "Rostig Våg", 0.819f },
    { "Sur Fläkt", 0.938f },
    { "Sned Signal", 0.665f },
    { "Blöt Kalfon", 0.910f },
    { "Sur Pump", 0.850f },
    { "Blöt Rost", 0.985f },
    { "Mullrande Kulvert", 1.025f },
    { "Blöt Källare", 0.950f },
    { "Svettig Sump", 0.933f },
    { "Svajande Golv", 0.995f },
    { "Tung Docka", 1.053f },
    { "Sömnig Sump", 0.973f },
    { "Kall Hall", 1.143f },
    { "Tyst Rost", 1.023f },
    { "Mörk Ränna", 1.225f },
    { "Hal Ränna", 1.107f },
    { "Dimmig Kittel", 0.962f },
    { "Skev Tank", 1.394f },
    { "Dimmig Pöl", 0.823f },
    { "Böjd Fläck", 0.924f },
    { "Skev Golv", 1.008f },
    { "Grumlig Ventil", 0.840f },
    { "Skramlande Motor", 0.933f },
    { "Sur Damm", 0.805f },
    { "Oljig Pump", 1.212f },
    { "Skev Puls", 0.993f },
    { "Ångande Valv", 1.166f },
    { "Tung Ugn", 1.260f },
    { "Ångande Tunnel", 0.763f },
    { "Blöt Hall", 0.817f },
    { "Tung Dimma", 1.555f },
    { "Skramlande Spricka", 0.957f },
    { "Brusande Turbin", 0.970f },
    { "Kladdig Kanal", 0.779f },
    { "Skev Natt", 1.226f },
    { "Kall Dimma", 1.285f },
    { "Sned Tunnel", 2.000f },
    { "Grumlig Ånga", 0.761f },
    { "Pulserande Slang", 0.827f },
    { "Rostig Docka", 1.112f },
    { "Mullrande Rost", 0.785f },
    { "Djup Slang", 1.005f },
    { "Mossig Docka", 1.483f },
    { "Kvorig Motor", 0.833f },
    { "Blöt Mögel", 0.936f },
    { "Mossig Silo", 0.919f },
    { "Böjd Dimma", 1.494f },
    { "Kvorig Avlopp", 0.882f },
    { "Vaken Kulvert", 0.458f },
    { "Droppande Ventil", 0.689f },
    { "Oljig Tunnel", 0.844f },
    { "Trasig Slang", 0.771f },
    { "Kall Schakt", 0.643f },
    { "Rostig Silo", 0.777f },
    { "Sur Spricka", 0.436f },
    { "Sur Hall", 0.899f },
    { "Sjunkande Våg", 0.449f },
    { "Sjunkande Fläkt", 0.726f },
    { "Skramlande Damm", 0.703f },
    { "Böjd Kaj", 0.811f },
    { "Glödande Pråm", 0.544f },
    { "Kladdig Valv", 0.681f },
    { "Grumlig Droppe", 0.410f },
    { "Tyst Kittel", 0.656f },
    { "Tung Damm", 0.746f },
    { "Mossig Ledning", 0.698f },
    { "Svettig Fläck", 0.554f },
    { "Andande Brunn", 0.831f },
    { "Svettig Pöl", 0.790f },
    { "Läckande Docka", 0.513f },
    { "Droppande Valv", 0.630f },
    { "Vibrerande Spricka", 0.657f },
    { "Rostig Kabel", 0.737f },
    { "Svettig Avlopp", 0.424f },
    { "Vibrerande Källare", 0.847f },
    { "Sömnig Kulvert", 0.742f },
    { "Ångande Fläck", 0.805f },
    { "Sotig Dimma", 0.693f },
    { "Skev Källare", 0.839f },
    { "Svajande Kanal", 0.777f },
    { "Grumlig Puls", 0.899f },
    { "Kvorig Sump", 0.545f },
    { "Gnisslande Hall", 0.501f },
    { "Våt Kalfon", 0.446f },
    { "Svajande Ånga", 0.731f },
    { "Gnisslande Ledning", 0.748f },
    { "Trasig Spricka", 0.520f },
    { "Böjd Avlopp", 0.746f },
    { "Skramlande Schakt", 0.819f },
    { "Andande Natt", 0.710f },
    { "Kladdig Källare", 0.394f },
    { "Svettig Schakt", 0.779f },
    { "Svettig Grotta", 0.321f },
    { "Läckande Tank", 0.791f },
    { "Ihålig Turbin", 0.688f },
    { "Trasig Ugn", 0.510f },
    { "Ångande Pråm", 0.562f },
    { "Elektrisk Kalfon", 0.714f },
    { "Elektrisk Slang", 0.869f },
    { "Djup Silo", 0.992f },
    { "Frusen Kittel", 0.775f },
    { "Skramlande Kulvert", 0.940f },
    { "Skev Ränna", 1.000f },
    { "Djup Kittel", 0.972f },
    { "Skev Bunker", 1.083f },
    { "Svettig Mögel", 0.929f },
    { "Kall Våg", 0.976f },
    { "Böjd Dränering", 0.961f },
    { "Böjd Kalfon", 0.898f },
    { "Böjd Hall", 0.909f },
    { "Oljig Pråm", 1.018f },
    { "Kall Kanal", 0.943f },
    { "Sjunkande Golv", 0.826f },
    { "Kall Kalfon", 0.869f },
    { "Tyst Sump", 0.935f },
    { "Sotig Damm", 0.906f },
    { "Läckande Schakt", 0.865f },
    { "Brusande Kanal", 0.908f },
    { "Sömnig Schakt", 1.009f },
    { "Mullrande Kittel", 0.877f },
    { "Tung Kalfon", 0.856f },
    { "Rostig Spole", 0.781f },
    { "Grumlig Silo", 0.868f },
    { "Svajande Signal", 0.872f },
    { "Kall Turbin", 0.735f },
    { "Blöt Turbin", 0.736f },
    { "Läckande Silo", 0.776f },
    { "Glödande Tunnel", 0.977f },
    { "Sotig Tank", 0.786f },
    { "Mörk Våg", 1.006f },
    { "Sotig Pump", 0.946f },
    { "Sjunkande Hall", 0.939f },
    { "Tung Rost", 0.930f },
    { "Andande Avlopp", 0.678f },
    { "Svajande Silo", 0.368f },
    { "Skev Droppe", 0.938f },
    { "Sjunkande Docka", 0.903f },
    { "Sömnig Docka", 0.775f },
    { "Rostig Tunnel", 0.997f },
    { "Brusande Fläkt", 0.909f },
    { "Läckande Kabel", 0.740f },
    { "Kvorig Valv", 0.776f },
    { "Sotig Ränna", 0.794f },
    { "Sömnig Brunn", 0.568f },
    { "Trasig Valv", 0.958f },
    { "Trasig Spole", 0.765f },
    { "Sotig Natt", 0.956f },
    { "Vaken Slang", 0.843f },
    { "Dimmig Dränering", 0.598f },
    { "Våt Dränering", 0.710f },
    { "Mullrande Damm", 0.609f },
    { "Skramlande Ånga", 0.476f },
    { "Ihålig Spole", 0.410f },
    { "Hal Valv", 0.764f },
    { "Glödande Ugn", 1.100f },
    { "Sömnig Kalfon", 0.834f },
    { "Grumlig Ugn", 1.255f },
    { "Våt Ugn", 0.823f },
    { "Rostig Hall", 1.403f },
    { "Vaken Källare", 1.061f },
    { "Sned Rost", 0.965f },
    { "Ihålig Dimma", 0.645f },
    { "Kvorig Hall", 0.684f },
    { "Tyst Pump", 0.685f },
    { "Skramlande Pöl", 0.642f },
    { "Hal Varv", 1.131f },
    { "Oljig Fläck", 1.065f },
    { "Svettig Valv", 0.498f },
    { "Pulserande Kaj", 1.011f },
    { "Dimmig Sump", 0.650f },
    { "Sömnig Pråm", 1.265f },
    { "Gnisslande Kittel", 0.975f },
    { "Trasig Motor", 0.401f },
    { "Brusande Kulvert", 0.980f },
    { "Kladdig Puls", 0.985f },
    { "Skramlande Tunnel", 0.688f },
    { "Sömnig Tunnel", 0.623f },
    { "Svettig Silo", 0.646f },
    { "Böjd Slang", 0.513f },
    { "Andande Docka", 0.843f },
    { "Elektrisk Pråm", 0.663f },
    { "Dimmig Ugn", 0.656f },
    { "Hal Fläck", 0.968f },
    { "Skev Docka", 0.478f },
    { "Vibrerande Hall", 0.512f },
    { "Svajande Droppe", 0.619f },
    { "Mossig Dränering", 0.499f },
    { "Brusande Sluss", 0.735f },
    { "Grumlig Turbin", 0.541f },
    { "Mullrande Slang", 0.932f },
    { "Sned Ugn", 1.206f },
    { "Mossig Brunn", 1.197f },
    { "Mossig Avlopp", 0.596f },
    { "Glödande Dimma", 1.163f },
    { "Blöt Sluss", 0.678f },
    { "Gnisslande Källare", 0.506f },
    { "Ihålig Spricka", 0.892f },
    { "Droppande Kittel", 1.125f },
    };

    // Category names by index, in the order generate's switch uses: index 0 is DJ-SVEP and index 5
    // is KAOS.
    constexpr const char* kCatNames[kNumCategories] = { "DJ-SVEP", "DUB", "PUMP", "SKRIK", "RYTM", "KAOS" };

    // Every intermediate result is rounded to single precision through a volatile
    // store, so that neither a fused multiply-add nor excess precision can change
    // a preset on another compiler or machine.
    inline float rnd (float v) noexcept
    {
        volatile float r = v;
        return r;
    }

    // Turns PresetRng draws into ranges, chances and choices, rounding each intermediate result
    // through rnd so a preset comes out the same on every machine.
    struct Draws
    {
        PresetRng rng;

        // Scales one draw u into the span as lo + u (hi - lo). With lo 500, hi 3000 and u 0.25
        // this gives 500 + 625 = 1125.
        float uni (float lo, float hi) noexcept
        {
            const float u = rng.draw();
            const float span = rnd (hi - lo);
            return rnd (rnd (u * span) + lo);
        }

        // True with probability p; each call consumes one draw whether or not the caller goes on
        // to use it.
        bool chance (float p) noexcept { return rng.draw() < p; }

        // Index 0..n-1 from one draw: u n is truncated after a small downward offset. At u = 0 the
        // value is -0.000001, which truncates toward zero to 0, so the index never goes negative.
        int idx (int n) noexcept
        {
            const float u = rng.draw();
            const float scaled = rnd (u * (float) n);
            return (int) rnd (scaled - 0.000001f); // conversion truncates toward zero
        }

        // Equal odds per position, so a value listed twice is twice as likely: pick ({ 0, 0, 1, 3
        // }) with u = 0.6 gives 2.4, index 2, value 1.
        template <typename T, std::size_t N>
        T pick (const T (&list)[N]) noexcept
        {
            return list[idx ((int) N)];
        }

        // Inclusive on both ends: irange (3, 5) is 3 + idx (3), so 3, 4 or 5.
        int irange (int lo, int hi) noexcept { return lo + idx (hi - lo + 1); }
    };

    // Modulation slots added by a category fill the next free slot in order.
    struct SlotFiller
    {
        Patch& p;
        // Index of the mod slot the next add writes; each add takes that slot and moves on by one.
        int next;

        // Returns the slot so the caller can set amt, and in rytm also dst, with draws made after
        // the source and destination are fixed.
        ModSlot& add (int src, int dst) noexcept
        {
            auto& m = p.mod[next++];
            m.src = src;
            m.dst = dst;
            return m;
        }
    };

    // Puts each field the generators touch into an off or zero state, so a generated patch starts
    // from these values rather than from Patch's own initial values.
    Patch zeroPatch() noexcept
    {
        Patch p;
        for (auto& f : p.f)
            f = { false, 0, 0.0f, 0.0f, 0.0f };
        for (auto& l : p.lfo)
            l = { 0, false, 0, 0.0f };
        for (auto& e : p.eu)
            e = { false, 0, 0, 0, 0, 0.0f };
        for (auto& s : p.steg)
            s = 0.0f;
        for (auto& m : p.mod)
            m = { 0, 0, 0.0f };
        p.route = 0;
        p.splitHz = p.fb = p.basLas = p.grus = 0.0f;
        p.grusPos = p.grusType = 0;
        p.dub = 0.0f;
        p.dubTime = 0;
        p.dubTone = 0.0f;
        p.frys = false;
        p.magi = p.kickDecay = p.folAtt = p.folRel = 0.0f;
        p.stegLen = p.stegRate = 0;
        p.stegGlide = 0.0f;
        p.djup = p.mix = p.width = p.out = 0.0f;
        return p;
    }

    // Settings shared by every category, run before the category function. The fixed values come
    // first and take no draws; the drawn ones follow in a fixed order, and the category functions
    // then overwrite some of them.
    void common (Patch& p, Draws& d)
    {
        p.f[0].on = true;
        p.djup = p.mix = p.width = p.out = 1.0f;
        p.splitHz = 600.0f;
        p.lfo[0].sync = p.lfo[1].sync = true;
        p.lfo[0].rate = 0.3f;
        p.lfo[1].rate = 1.0f;
        p.eu[0].on = p.eu[1].on = p.eu[2].on = true;
        p.eu[0].steps = 16;
        p.folAtt = 0.01f;
        p.folRel = 0.15f;

        // 0 is listed twice, so the first filter gets type 0 half of the time and types 1 and 3 a
        // quarter each.
        p.f[0].type = d.pick ({ 0, 0, 1, 3 });
        p.f[0].cut = d.uni (500.0f, 3000.0f);
        p.f[0].res = d.uni (0.1f, 0.5f);
        p.f[0].morph = d.uni (0.0f, 0.4f);
        p.f[1].on = d.chance (0.5f);
        p.f[1].type = d.pick ({ 3, 0, 2 });
        p.f[1].cut = d.uni (800.0f, 5000.0f);
        p.f[1].res = d.uni (0.1f, 0.4f);
        p.f[1].morph = d.uni (0.0f, 0.6f);
        p.lfo[0].shape = d.pick ({ 0, 1, 5 });
        p.lfo[0].beats = d.pick ({ 4, 5, 6, 7 });
        p.lfo[1].shape = d.pick ({ 0, 1, 2, 4, 5 });
        p.lfo[1].beats = d.pick ({ 1, 2, 3, 4 });
        p.eu[0].decay = d.uni (0.06f, 0.2f);
        p.eu[0].hits = d.irange (3, 5);
        p.eu[0].rot = d.irange (0, 15);
        p.eu[1].decay = d.uni (0.05f, 0.2f);
        p.eu[1].hits = d.irange (2, 4);
        p.eu[1].steps = d.pick ({ 5, 7, 9, 11, 13 });
        // The rotation range depends on the steps drawn just before: with 7 steps, rot is drawn
        // from 0..6.
        p.eu[1].rot = d.irange (0, p.eu[1].steps - 1);
        p.eu[2].decay = d.uni (0.08f, 0.3f);
        p.eu[2].rate = d.pick ({ 0, 1, 2 });
        p.eu[2].hits = d.irange (1, 3);
        p.eu[2].steps = d.pick ({ 6, 10, 12, 3 });
        p.eu[2].rot = d.irange (0, p.eu[2].steps - 1);
        for (auto& s : p.steg)
            s = d.uni (0.0f, 1.0f);
        p.stegLen = d.pick ({ 16, 8, 12, 7, 5 });
        p.stegRate = d.pick ({ 0, 0, 1, 2 });
        p.stegGlide = d.uni (0.0f, 0.6f);
        p.basLas = d.pick ({ 0.0f, 80.0f, 100.0f, 120.0f });
        p.dubTime = d.pick ({ 2, 2, 4, 1, 3 });
        p.dubTone = d.uni (0.2f, 0.6f);
        p.grusType = d.pick ({ 0, 0, 1, 2, 3 });
        p.grusPos = d.pick ({ 1, 1, 0, 2 });
        p.kickDecay = d.uni (0.12f, 0.35f);
    }

    // The first mod slot keeps source 0 from zeroPatch and gets destination 2 here; optional slots
    // start at index 1 so they never overwrite it.
    void djSvep (Patch& p, Draws& d)
    {
        SlotFiller slots { p, 1 };
        p.mod[0].dst = 2;
        p.f[1].on = d.chance (0.35f);
        p.f[0].cut = d.uni (300.0f, 1800.0f);
        p.f[0].res = d.uni (0.25f, 0.6f);
        p.lfo[0].beats = d.pick ({ 5, 6, 7 });
        p.lfo[0].shape = d.pick ({ 0, 1, 5 });
        p.mod[0].amt = d.uni (0.25f, 0.5f);
        if (d.chance (0.5f))
            slots.add (1, 5).amt = d.uni (0.1f, 0.3f);
        if (d.chance (0.4f))
            slots.add (6, 0).amt = d.uni (0.1f, 0.25f);
        p.grus = d.uni (0.0f, 0.25f);
        // The amount is drawn only when the chance succeeds, so the fb draw that follows comes
        // from a different point of the stream in the two cases.
        p.dub = d.chance (0.4f) ? d.uni (0.1f, 0.35f) : 0.0f;
        p.fb = d.uni (0.0f, 0.2f);
    }

    // Raises the echo amount and range; the first mod slot keeps source and destination 0 from
    // zeroPatch, and only its amount is drawn.
    void dub (Patch& p, Draws& d)
    {
        SlotFiller slots { p, 1 };
        p.route = d.pick ({ 0, 0, 1 });
        p.f[0].type = d.pick ({ 0, 3, 1 });
        p.f[0].cut = d.uni (500.0f, 2200.0f);
        p.f[0].res = d.uni (0.2f, 0.55f);
        p.dub = d.uni (0.4f, 0.78f);
        p.dubTime = d.pick ({ 2, 2, 4, 1 });
        p.dubTone = d.uni (0.15f, 0.45f);
        p.mod[0].amt = d.uni (0.15f, 0.4f);
        if (d.chance (0.5f))
            slots.add (1, 9).amt = d.uni (0.05f, 0.15f);
        if (d.chance (0.5f))
            slots.add (2, 1).amt = d.uni (0.15f, 0.35f);
        p.grusPos = 1;
        p.grus = d.uni (0.05f, 0.3f);
        p.fb = d.uni (0.0f, 0.15f);
        p.basLas = d.pick ({ 80.0f, 100.0f, 120.0f });
        p.width = d.uni (1.0f, 1.5f);
    }

    void pump (Patch& p, Draws& d)
    {
        SlotFiller slots { p, 1 };
        p.f[0].cut = d.uni (1200.0f, 6000.0f);
        p.f[0].res = d.uni (0.1f, 0.4f);
        p.f[1].on = d.chance (0.3f);
        // Replaces the whole first slot: source 5, destination 10, and an amount from -0.45 to
        // -0.9, negative so the modulation works against its target.
        p.mod[0] = { 5, 10, -d.uni (0.45f, 0.9f) };
        if (d.chance (0.6f))
            slots.add (5, 2).amt = -d.uni (0.15f, 0.45f);
        if (d.chance (0.4f))
            slots.add (5, 12).amt = -d.uni (0.3f, 0.8f);
        if (d.chance (0.4f))
            slots.add (0, 0).amt = d.uni (0.1f, 0.3f);
        p.basLas = d.pick ({ 0.0f, 0.0f, 60.0f });
        p.kickDecay = d.uni (0.15f, 0.4f);
        p.grus = d.uni (0.0f, 0.3f);
        p.dub = d.chance (0.3f) ? d.uni (0.1f, 0.3f) : 0.0f;
    }

    // High resonance with larger fb and grus ranges; the first slot's amount is drawn before its
    // source is picked.
    void skrik (Patch& p, Draws& d)
    {
        SlotFiller slots { p, 1 };
        p.route = d.pick ({ 0, 0, 1, 2 });
        p.f[0].type = d.pick ({ 2, 1, 0, 2 });
        p.f[0].cut = d.uni (300.0f, 2000.0f);
        p.f[0].res = d.uni (0.7f, 0.95f);
        p.fb = d.uni (0.15f, 0.5f);
        p.grus = d.uni (0.3f, 0.7f);
        p.basLas = d.pick ({ 80.0f, 100.0f, 120.0f });
        p.mod[0].amt = d.uni (0.2f, 0.45f);
        p.mod[0].src = d.pick ({ 1, 2, 7 });
        if (d.chance (0.5f))
            slots.add (3, 3).amt = d.uni (0.05f, 0.12f);
        if (d.chance (0.4f))
            slots.add (6, 8).amt = d.uni (0.1f, 0.3f);
    }

    // Slots 0 and 1 are set directly below, with sources 2 and 3, so the filler starts at index 2.
    void rytm (Patch& p, Draws& d)
    {
        SlotFiller slots { p, 2 };
        p.f[1].on = true;
        p.mod[0].src = 2;
        p.mod[1].src = 3;
        p.route = d.pick ({ 0, 0, 2, 3 });
        p.f[0].cut = d.uni (300.0f, 1500.0f);
        p.f[0].res = d.uni (0.35f, 0.75f);
        p.mod[0].amt = d.uni (0.25f, 0.5f);
        p.mod[1].amt = d.uni (0.2f, 0.45f);
        p.mod[1].dst = d.pick ({ 1, 5, 2 });
        if (d.chance (0.6f))
        {
            // Added with destination 0 as a placeholder; the amount is drawn first and the
            // destination after it.
            auto& m = slots.add (4, 0);
            m.amt = d.uni (0.15f, 0.35f);
            m.dst = d.pick ({ 3, 6, 8, 11 });
        }
        if (d.chance (0.4f))
            slots.add (7, 1).amt = d.uni (0.15f, 0.35f);
        // magi is nonzero only when the chance succeeds, and otherwise keeps 0.
        p.magi = d.chance (0.6f) ? d.uni (0.2f, 0.7f) : 0.0f;
        p.grus = d.uni (0.05f, 0.35f);
        p.fb = d.uni (0.0f, 0.3f);
        p.dub = d.chance (0.3f) ? d.uni (0.1f, 0.35f) : 0.0f;
        p.basLas = d.pick ({ 80.0f, 100.0f });
    }

    // Writes slots 0 to 3 directly instead of through SlotFiller, and picks both filter types from
    // wider lists than the other categories.
    void kaos (Patch& p, Draws& d)
    {
        p.f[1].on = true;
        p.route = d.pick ({ 0, 1, 2, 3 });
        p.f[0].type = d.pick ({ 4, 5, 6, 2, 1 });
        p.f[1].type = d.pick ({ 4, 5, 3, 6, 0 });
        p.f[0].morph = d.uni (0.0f, 1.0f);
        p.f[1].morph = d.uni (0.0f, 1.0f);
        // The first morph draw has already been consumed; this branch takes two more draws, so
        // every later value of a type-6 preset comes from a different point of the stream than for
        // other types.
        if (p.f[0].type == 6)
        {
            p.f[0].cut = d.uni (60.0f, 900.0f);
            p.f[0].morph = d.uni (0.2f, 0.6f);
        }
        p.fb = d.uni (0.1f, 0.55f);
        p.grus = d.uni (0.1f, 0.5f);
        p.dub = d.chance (0.5f) ? d.uni (0.2f, 0.6f) : 0.0f;
        // Slot 0 gets source 7 and destination 5 as constants, with only its amount drawn.
        p.mod[0] = { 7, 5, d.uni (0.2f, 0.5f) };
        p.mod[1].amt = d.uni (0.2f, 0.45f);
        p.mod[1].src = d.pick ({ 8, 1, 3 });
        p.mod[1].dst = 1;
        p.mod[2].src = 2;
        p.mod[2].amt = d.uni (0.15f, 0.35f);
        p.mod[2].dst = d.pick ({ 0, 7, 8 });
        // Slot 3 is set only half the time; otherwise it keeps zeroPatch's all-zero entry.
        if (d.chance (0.5f))
            p.mod[3] = { 0, 6, d.uni (0.2f, 0.5f) };
        p.magi = d.uni (0.2f, 0.9f);
        p.basLas = d.pick ({ 80.0f, 100.0f, 120.0f });
        p.mix = d.uni (0.6f, 1.0f);
    }
} // namespace

// Mixes seed and category into the 32-bit state with unsigned wrap-around arithmetic, so the same
// pair always starts the same stream.
PresetRng::PresetRng (int cat, std::uint32_t seed) noexcept
    : x ((seed * 7919u + (std::uint32_t) cat * 104729u) * 0x9E3779B1u + 977u)
{
    // Four steps before the first draw spread the seeded state further.
    for (int i = 0; i < 4; ++i)
        step();
}

// One xorshift step on the 32-bit state; the shifts and their order decide every preset's values.
void PresetRng::step() noexcept
{
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
}

float PresetRng::draw() noexcept
{
    step();
    // 24 bits convert exactly; the scale is a power of two, so the product is exact.
    return (float) (x & 0xFFFFFFu) * (1.0f / 16777216.0f);
}

// Built once on the first call, through a static local initialised from the lambda, and returned
// by reference from then on.
const std::vector<FactoryEntry>& factoryList()
{
    static const std::vector<FactoryEntry> list = [] {
        std::vector<FactoryEntry> v;
        v.reserve (kNumFactory);
        // Fifty entries per category: entry i gets category i / 50 and seed 11 + 37 (i mod 50);
        // for example i = 123 gives category 2 and seed 11 + 37 * 23 = 862.
        for (int i = 0; i < kNumFactory; ++i)
            v.push_back ({ i / 50, 11u + 37u * (std::uint32_t) (i % 50), kFactoryNames[i].name, kFactoryNames[i].gain });
        return v;
    }();
    return list;
}

const char* catName (int c)
{
    jassert (c >= 0 && c < kNumCategories);
    // The assertion stops debug builds; otherwise jlimit clamps c, so a negative index names the
    // first category and one past the end names the last.
    return kCatNames[juce::jlimit (0, kNumCategories - 1, c)];
}

// The same category and seed give the same patch each time. A category outside 0..5 gets only the
// common settings.
Patch generate (int cat, std::uint32_t seed)
{
    Patch p = zeroPatch();
    // One Draws object is passed by reference to both common and the category function, so the
    // category's draws continue the stream where common left it.
    Draws d { PresetRng (cat, seed) };
    common (p, d);

    switch (cat)
    {
        case 0: djSvep (p, d); break;
        case 1: dub (p, d); break;
        case 2: pump (p, d); break;
        case 3: skrik (p, d); break;
        case 4: rytm (p, d); break;
        case 5: kaos (p, d); break;
        default: break;
    }
    return p;
}

} // namespace kv
