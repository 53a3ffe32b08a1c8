-- Opens the check session and prints the plug-in's parameter values as
-- Ardour holds them; with KV_RESAVE=1 saves the session again.
dofile (os.getenv ("KV_ARDOUR_DIR") .. "/kvor.lua")

assert (load_session (os.getenv ("KV_SESSION_DIR"), os.getenv ("KV_SESSION_NAME")), "cannot open the session")
local track = Session:route_by_name ("Ton")
assert (not track:isnil (), "no track")
local p = kv.find_plugin (track:to_track ())
assert (p, "no KVOR Divo on the track")
ARDOUR.LuaAPI.usleep (300000)
local c, n = kv.controls (p)
assert (n == 111, "found " .. n .. " parameters, not 111")
kv.print_values (c, "== values after opening")
if os.getenv ("KV_RESAVE") == "1" then kv.save () end
close_session ()
