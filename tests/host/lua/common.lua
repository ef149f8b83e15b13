-- SPDX-FileCopyrightText: 2026 Tavo Audio
-- SPDX-License-Identifier: GPL-3.0-or-later
-- Shared helpers for the Ardour session steps of the host test.
--
-- Every step runs in its own ardour7-lua process: Ardour 7.3 can hang when one process
-- creates, closes and reloads sessions, so the driver starts a fresh interpreter per step.
-- Results go to stdout as "REPORT key value" lines, which the driver parses; anything
-- else Ardour prints is ignored.

local M = {}

M.PLUGIN_NAME = "Tavo Kesto"
-- Ardour 7.3's Lua bindings name PluginAutomation (7) but not PluginPropertyAutomation,
-- the type of LV2 patch properties, which is the next value of the same enum.
M.PLUGIN_AUTOMATION = ARDOUR.AutomationType.PluginAutomation
M.PLUGIN_PROPERTY_AUTOMATION = 8
M.PARAMS = { "Input", "Output", "Oversampling", "Power" }
-- Plain ranges of the four parameters. VST3 shows Ardour normalised 0..1 values, so the
-- step converts with these; LV2 publishes them as patch properties in plain units.
M.RANGES = {
  Input = { -18, 18 },
  Output = { -18, 18 },
  Oversampling = { 0, 4 },
  Power = { 0, 1 },
}

function M.report(key, ...)
  local parts = {}
  for _, v in ipairs({ ... }) do parts[#parts + 1] = tostring(v) end
  print("REPORT " .. key .. " " .. table.concat(parts, " "))
end

function M.fail(msg)
  M.report("error", msg)
  error(msg)
end

-- Parses the "key=value" arguments after the fixed ones.
function M.options(first)
  local o = {}
  for i = first, #arg do
    local k, v = string.match(arg[i], "^([%w_]+)=(.*)$")
    if k then o[k] = v end
  end
  return o
end

function M.open(dir, name)
  AudioEngine:set_backend("None (Dummy)", "", "")
  local s = load_session(dir, name)
  if not s then M.fail("cannot load session " .. dir .. "/" .. name) end
  M.report("session_rate", Session:nominal_sample_rate())
end

function M.plugin_type(format)
  if format == "VST3" then return ARDOUR.PluginType.VST3 end
  if format == "LV2" then return ARDOUR.PluginType.LV2 end
  M.fail("unknown plug-in format " .. tostring(format))
end

-- Finds our plug-in in Ardour's plug-in list by its display name, the way a user would.
function M.find_plugin_info(format)
  local t = M.plugin_type(format)
  local found = nil
  for p in ARDOUR.LuaAPI.list_plugins():iter() do
    if p.type == t and p.name == M.PLUGIN_NAME then
      if found then M.fail("plug-in listed twice for " .. format) end
      found = p
    end
  end
  if not found then M.fail(M.PLUGIN_NAME .. " not in Ardour's " .. format .. " plug-in list") end
  return found
end

-- The first (and only) Tavo Kesto insert on the named track.
function M.find_insert(track_name)
  local r = Session:route_by_name(track_name)
  if r:isnil() then M.fail("no track " .. track_name) end
  local proc = r:nth_plugin(0)
  if proc:isnil() then M.fail("no plug-in on track " .. track_name) end
  return r, proc
end

-- The host controls of the four parameters, keyed by name. VST3 parameters are plug-in
-- ports (PluginAutomation). Our LV2 has control ports too (PluginAutomation); an LV2 made
-- with JUCE's client had patch properties (PluginPropertyAutomation) instead, which are
-- used when no control port carries a parameter's name. Either way they are Ardour's own
-- automation controls, the ones its mixer strip and automation lanes drive.
function M.lv2_uses_ports(proc)
  local a = proc:to_automatable()
  for p in a:all_automatable_params():iter() do
    local c = a:automation_control(p, false)
    if not c:isnil() and p:type() == M.PLUGIN_AUTOMATION and c:desc().label == "Input" then return true end
  end
  return false
end

function M.is_param_type(proc, format, t)
  if format == "VST3" then return t == M.PLUGIN_AUTOMATION end
  if M.lv2_ports == nil then M.lv2_ports = M.lv2_uses_ports(proc) end
  return t == (M.lv2_ports and M.PLUGIN_AUTOMATION or M.PLUGIN_PROPERTY_AUTOMATION)
end

function M.controls(proc, format)
  local a = proc:to_automatable()
  local out = {}
  for p in a:all_automatable_params():iter() do
    local c = a:automation_control(p, false)
    if not c:isnil() then
      local label = c:desc().label
      if M.is_param_type(proc, format, p:type()) and label ~= "" then
        if out[label] then M.fail("two host controls named " .. label) end
        out[label] = c
      end
    end
  end
  return out
end

function M.to_host(format, name, plain)
  if format == "LV2" then return plain end
  local r = M.RANGES[name]
  return (plain - r[1]) / (r[2] - r[1])
end

function M.from_host(format, name, value)
  if format == "LV2" then return value end
  local r = M.RANGES[name]
  return r[1] + value * (r[2] - r[1])
end

function M.set_param(ctls, format, name, plain)
  local c = ctls[name]
  if not c then M.fail("no host control " .. name) end
  c:set_value(M.to_host(format, name, plain), PBD.GroupControlDisposition.NoGroup)
end

-- Lets the dummy engine run `cycles` process cycles (default 20, about half a second: it
-- runs in real time). Parameter changes reach the plug-in, and it reports a new latency,
-- only inside its process call.
function M.wait_cycles(cycles)
  if not ARDOUR.LuaAPI.wait_for_process_callback(cycles, 10000) then
    M.fail("the audio engine does not run")
  end
end

function M.settle(cycles)
  M.wait_cycles(cycles or 20)
  pcall(function() Session:update_latency_compensation(true, false) end)
  M.wait_cycles(5)
end

-- The plug-in reports a new latency from its process call, and Ardour takes it over some
-- cycles later (for VST3 some tens of cycles on the dummy engine). Waits until the latency
-- differs from `previous`, or `seconds` have passed, then lets it settle and returns it.
function M.await_latency(proc, route, previous, seconds)
  local cycles = 0
  local limit = math.floor(seconds * Session:nominal_sample_rate() / Session:get_block_size())
  while proc:signal_latency() == previous and cycles < limit do
    M.wait_cycles(1)
    cycles = cycles + 1
  end
  -- The track's own latency, which its alignment uses, follows a little later.
  while route:signal_latency() ~= proc:signal_latency() and cycles < 2 * limit do
    M.wait_cycles(1)
    cycles = cycles + 1
  end
  M.settle()
  return proc:signal_latency(), cycles
end

function M.report_params(proc, format, prefix)
  local ctls = M.controls(proc, format)
  for _, n in ipairs(M.PARAMS) do
    local c = ctls[n]
    if c then M.report(prefix .. "." .. n, string.format("%.6f", M.from_host(format, n, c:get_value()))) end
  end
end

function M.save()
  Session:save_state("", false, false, false, false, false)
  M.report("saved", 1)
end

return M
