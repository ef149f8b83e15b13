-- SPDX-FileCopyrightText: 2026 Tavo Audio
-- SPDX-License-Identifier: GPL-3.0-or-later
-- Session step: reopen a saved session, report what Ardour restored, and save it again.
--   ardour7-lua check.lua SESSION_DIR SESSION_NAME VST3|LV2
-- The driver exports before and after this step: the plug-in state has then gone through
-- a second save and reload, and the two exports must be identical.
local H = dofile(os.getenv("TAVO_HOST_LUA_DIR") .. "/common.lua")

local dir, name, format = arg[1], arg[2], arg[3]
H.open(dir, name)
local route, proc = H.find_insert("Tavo")
H.settle()
H.report_params(proc, format, "param")
if format == "LV2" then H.report("lv2.controls", H.lv2_ports and "ports" or "properties") end
H.report("latency.plugin", proc:signal_latency())
H.report("latency.track", route:signal_latency())
local out = route:output()
for i = 0, route:n_outputs():n_audio() - 1 do
  H.report("connected." .. i, out:audio(i):connected_to(Session:master_out():input():audio(i):name()) and 1 or 0)
end
H.save()
