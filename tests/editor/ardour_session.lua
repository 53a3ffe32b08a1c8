-- The session in which Ardour's window test opens the editor: one stereo
-- audio track, "Ton", with KVOR Divo as its first plug-in.
--   KV_ARDOUR_DIR (for kvor.lua), KV_SESSION_DIR, KV_SESSION_NAME
dofile (os.getenv ("KV_ARDOUR_DIR") .. "/kvor.lua")

kv.create (os.getenv ("KV_SESSION_DIR"), os.getenv ("KV_SESSION_NAME"))
local tl = Session:new_audio_track (2, 2, nil, 1, "Ton", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
assert (tl:size () == 1, "no track")
kv.add_plugin (tl:front (), 0)
kv.save ()
close_session ()
