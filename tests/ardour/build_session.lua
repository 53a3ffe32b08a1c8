-- Builds the check session: 128 bpm, a track with a 1 kHz sine into KVOR
-- Divo, LFO 1 synced at 1/4 on the volume (set from Lua), filter 1 open
-- until 6 s and then taken down by an automation line in three steps, each
-- held for a while: 2 kHz, 1 kHz, 500 Hz. Session range 0..8 s.
--   KV_ARDOUR_DIR, KV_SESSION_DIR, KV_SESSION_NAME
dofile (os.getenv ("KV_ARDOUR_DIR") .. "/kvor.lua")

kv.create (os.getenv ("KV_SESSION_DIR"), os.getenv ("KV_SESSION_NAME"))
kv.set_tempo (128)
local track = kv.generator_track ("Ton", 1000, -12)
local p = kv.add_plugin (track, 1)
local c, n = kv.controls (p)
assert (n == 111, "found " .. n .. " parameters, not 111")

local setting = {
	{ "f1On", 1 }, { "f1Type", 0 }, { "f1Cut", 18000 }, { "f1Res", 0.2 }, { "f2On", 0 }, { "route", 0 },
	{ "fb", 0 }, { "grus", 0 }, { "dub", 0 }, { "basLas", 0 }, { "glid", 0 }, { "mix", 1 }, { "width", 1 }, { "out", 1 },
	{ "eu1On", 0 }, { "eu2On", 0 }, { "eu3On", 0 }, { "djup", 1 },
	{ "lfo1Sync", 1 }, { "lfo1Beats", 2 }, { "lfo1Shape", 0 },
	{ "m1Src", 1 }, { "m1Dst", 10 }, { "m1Amt", 0.5 },
}
for s = 2, 12 do setting[#setting + 1] = { "m" .. s .. "Src", 0 } end
print ("== set from Lua")
for _, v in ipairs (setting) do
	kv.set (c, v[1], v[2])
	print (v[1], v[2])
end

kv.automate (c["f1Cut"], {
	{ 0, 18000 }, { 6, 18000 },
	{ 6.25, 2000 }, { 6.75, 2000 },
	{ 7, 1000 }, { 7.5, 1000 },
	{ 7.75, 500 }, { 8, 500 },
})

-- the session range is written by the check script (no Lua binding makes one)
ARDOUR.LuaAPI.usleep (200000)
kv.save ()
kv.print_values (c, "== values after building")
close_session ()
