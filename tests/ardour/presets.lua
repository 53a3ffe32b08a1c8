-- Builds the host-menu check session and prints what Ardour shows of the
-- plug-in: its category, its preset list, how it describes choice
-- parameters. One track per factory preset loaded from Ardour's list (and
-- one more that loads one preset over another), and one track whose choice
-- parameters are set to listed entries. The session is saved: each
-- instance's own state is in the session folder (the session file names it
-- under the track).
--   KV_ARDOUR_DIR, KV_SESSION_DIR, KV_SESSION_NAME
--   KV_LOADS    file with one line per preset to load: "<index> <label end>",
--               the label end being "/ <number> <name>"
-- Printed: "== category <c>", "== presets" then "<label>" lines, "== end",
-- "== choice <id> <lower> <upper> <integer> <enumeration> <label>",
dofile (os.getenv ("KV_ARDOUR_DIR") .. "/kvor.lua")

kv.create (os.getenv ("KV_SESSION_DIR"), os.getenv ("KV_SESSION_NAME"))

-- The category Ardour's plug-in manager files the plug-in under.
local found = false
for pi in ARDOUR.LuaAPI.list_plugins ():iter () do
	if pi.unique_id == kv.uri and pi.type == ARDOUR.PluginType.LV2 then
		print ("== category " .. pi.category)
		found = true
	end
end
assert (found, "Ardour's plug-in manager does not list KVOR Divo")

local function instance (name)
	local track = kv.generator_track (name, 1000, -12)
	local p = kv.add_plugin (track, 1)
	return p, p:to_insert ():plugin (0)
end

-- The preset list, as Ardour offers it.
local first, plugin = instance ("list")
local labels = {}
print ("== presets")
for pr in plugin:get_info ():get_presets (false):iter () do
	print (pr.label)
	labels[#labels + 1] = pr
end
print ("== end")

local function preset_ending (tail)
	local hit
	for _, pr in ipairs (labels) do
		if pr.label:sub (-#tail) == tail then
			assert (not hit, "two presets end in " .. tail)
			hit = pr
		end
	end
	assert (hit, "no preset ends in " .. tail)
	return hit
end

-- Each listed preset on its own instance; the last one over another preset.
local loads = {}
for line in io.lines (os.getenv ("KV_LOADS")) do
	local index, tail = line:match ("^(%d+) (.+)$")
	if index then loads[#loads + 1] = { index, tail } end
end
assert (#loads > 0, "nothing to load")
for i, l in ipairs (loads) do
	local _, pl = instance ("preset" .. l[1])
	if i == #loads then assert (pl:load_preset (preset_ending (loads[1][2])), "cannot load " .. loads[1][2]) end
	assert (pl:load_preset (preset_ending (l[2])), "cannot load " .. l[2])
	assert (pl:last_preset ().label:sub (-#l[2]) == l[2], "Ardour does not show " .. l[2] .. " as loaded")
end

-- Choice parameters: what Ardour offers, and one entry chosen in each.
local choices = {
	{ "f1Type", 6 }, { "f2Type", 1 }, { "route", 3 }, { "grusType", 1 }, { "dubTime", 5 },
	{ "lfo1Beats", 7 }, { "m1Src", 7 }, { "m1Dst", 13 },
}
local chooser = instance ("choice")
local c = kv.controls (chooser)
for _, ch in ipairs (choices) do
	local d = c[ch[1]]:desc ()
	print (string.format ("== choice %s %g %g %s %s %s", ch[1], d.lower, d.upper, tostring (d.integer_step), tostring (d.enumeration), d.label))
	kv.set (c, ch[1], ch[2])
end

ARDOUR.LuaAPI.usleep (300000)
kv.save ()
close_session ()
