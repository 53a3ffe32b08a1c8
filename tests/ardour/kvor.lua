-- Helpers for driving KVOR Divo in a headless Ardour 7 session (ardour7-lua).
-- Load with dofile (os.getenv ("KV_ARDOUR_DIR") .. "/kvor.lua").
--
-- Ardour shows the plug-in's parameters as plug-in properties; their
-- automation controls are found by type (the one after plug-in control
-- automation) and named "property-<parameter URI>".

kv = {}
kv.uri = "https://ostrelun.se/lv2/kvdv"
kv.rate = 48000

local PropertyAutomation = ARDOUR.AutomationType.PluginAutomation + 1

function kv.samples (seconds) return Temporal.timepos_t (math.floor (seconds * kv.rate + 0.5)) end

-- A new session in dir/name at the test rate.
function kv.create (dir, name)
	local s = create_session (dir, name, kv.rate)
	assert (s, "cannot create the session " .. dir)
	return s
end

function kv.set_tempo (bpm)
	local tm = Temporal.TempoMap.fetch_writable ()
	tm:set_tempo (Temporal.Tempo (bpm, bpm, 4), Temporal.timepos_t (0))
	Temporal.TempoMap.update (tm)
end

-- A stereo audio track whose input is a sine from Ardour's own generator.
function kv.generator_track (name, hz, gain_db)
	local tl = Session:new_audio_track (1, 2, nil, 1, name, ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
	local tr = tl:front ()
	local gen = ARDOUR.LuaAPI.new_luaproc (Session, "SinGen")
	assert (not gen:isnil (), "no SinGen generator")
	tr:add_processor_by_index (gen, 0, nil, true)
	ARDOUR.LuaAPI.set_processor_param (gen, 0, hz)
	ARDOUR.LuaAPI.set_processor_param (gen, 1, gain_db)
	return tr
end

-- The plug-in on a track, after what is already there.
function kv.add_plugin (track, index)
	local p = ARDOUR.LuaAPI.new_plugin (Session, kv.uri, ARDOUR.PluginType.LV2, "")
	assert (not p:isnil (), "KVOR Divo not found (LV2_PATH?)")
	track:add_processor_by_index (p, index, nil, true)
	return p
end

-- The first KVOR Divo on a track.
function kv.find_plugin (track)
	for i = 0, 16 do
		local p = track:nth_plugin (i)
		if p:isnil () then break end
		if p:display_name ():find ("KVOR") then return p end
	end
	return nil
end

-- parameter ID -> automation control, for all the plug-in's parameters.
function kv.controls (proc)
	local a = proc:to_automatable ()
	local out, n = {}, 0
	for urid = 1, 20000 do
		local c = a:automation_control (Evoral.Parameter (PropertyAutomation, 0, urid), false)
		if not c:isnil () then
			local id = c:name ():match ("^property%-" .. kv.uri:gsub ("%p", "%%%0") .. ":(.+)$")
			if id then out[id] = c; n = n + 1 end
		end
	end
	return out, n
end

function kv.set (controls, id, value)
	assert (controls[id], "no parameter " .. id)
	controls[id]:set_value (value, PBD.GroupControlDisposition.NoGroup)
end

-- An automation line (seconds, plain value) played back on a parameter.
function kv.automate (control, points)
	local al = control:alist ()
	al:clear_list ()
	for _, pt in ipairs (points) do
		al:add (kv.samples (pt[1]), pt[2], false, false)
	end
	control:set_automation_state (ARDOUR.AutoState.Play)
end

-- Prints "id value" for every parameter, sorted, after a header line.
function kv.print_values (controls, header)
	local ids = {}
	for id in pairs (controls) do ids[#ids + 1] = id end
	table.sort (ids)
	print (header)
	for _, id in ipairs (ids) do print (string.format ("%s %.9g", id, controls[id]:get_value ())) end
end

function kv.save ()
	Session:save_state ("", false, false, false, false, false)
end
