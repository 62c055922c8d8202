-- Runs inside ardour7-lua (Ardour's headless Lua session tool) for scripts/check-daw.
--
--   ardour7-lua session.lua discover
--       lists every plug-in Ardour found whose name is VarnockV3: "FOUND <type> <unique id> <path>"
--   ardour7-lua session.lua create DIR NAME FORMAT SAMPLES SETTINGS
--       a new 48 kHz session with one stereo track "Signal" holding a whole-file stereo region of
--       SAMPLES samples (its two mono files are filled with the test signal afterwards, with the
--       session closed), our plug-in first on the track, set from SETTINGS, then saved
--   ardour7-lua session.lua reopen DIR NAME FORMAT
--       loads the saved session in this fresh process, prints what Ardour holds for each of the
--       plug-in's controls ("VALUE <key> <value>") and its latency, then saves the live state again
--       as the snapshot "reopened"
--   ardour7-lua session.lua automate DIR NAME FORMAT KEY VALUE1 AT1 AT2 VALUE2
--       automates one control in the saved session (VALUE1 up to sample AT1, a ramp to VALUE2 at
--       sample AT2, then VALUE2), plays the automation and saves
--
-- FORMAT is vst3 or lv2. SETTINGS is a file of "<key> <value>" lines: for VST3 the key is the
-- parameter's index and the value normalised 0..1; for LV2 the key is the property's URI and the
-- value plain (our LV2 parameters are patch properties, not control ports).
-- Every failure ends in "FAIL: ..." on stderr and a non-zero exit.

local function say(s)
  io.stderr:write(s .. "\n")
end

local function fail(s)
  say("FAIL: " .. s)
  close_session()
  os.exit(1)
end

local uri = "https://varnock.audio/plugins/VarnockV3"
local vst3Uid = "ABCDEF019182FAEB56726E6B56726E33"
local mode = arg[1]

local function pluginType(format)
  if format == "vst3" then
    return ARDOUR.PluginType.VST3, vst3Uid
  elseif format == "lv2" then
    return ARDOUR.PluginType.LV2, uri
  end
  fail("unknown format " .. tostring(format))
end

-- Lets the engine run some process cycles, so that values handed to the plug-in through its
-- message port (LV2 properties) have been delivered before anything reads or saves them.
local function settle()
  for _ = 1, 20 do
    ARDOUR.LuaAPI.usleep(20000)
  end
end

-- Our plug-in's controls: VST3 parameters by index, LV2 properties by URI.
local function controls(proc, format)
  local out = {}
  local insert = proc:to_insert()
  if format == "vst3" then
    local plugin = insert:plugin(0)
    for i = 0, plugin:parameter_count() - 1 do
      if plugin:parameter_is_input(i) and plugin:parameter_is_control(i) then
        local index = i
        out[tostring(i)] = {
          get = function()
            local value, _ = ARDOUR.LuaAPI.get_plugin_insert_param(insert, index, true)
            return value
          end,
          set = function(v) ARDOUR.LuaAPI.set_plugin_insert_param(insert, index, v) end,
          label = plugin:parameter_label(i),
        }
      end
    end
  else
    local automatable = insert:to_automatable()
    -- Lua has no name for the property automation type; the control's name tells them apart.
    for p in automatable:all_automatable_params():iter() do
      local c = automatable:automation_control(p, false)
      local key, n = string.gsub(c:name(), "^property%-", "")
      if n == 1 then
        out[key] = {
          get = function() return c:get_value() end,
          set = function(v) c:set_value(v, PBD.GroupControlDisposition.NoGroup) end,
          label = key,
        }
      end
    end
  end
  return out
end

local function readSettings(path)
  local f = io.open(path, "r")
  if not f then
    fail("cannot read " .. path)
  end
  local rows = {}
  for line in f:lines() do
    local key, value = string.match(line, "^(%S+)%s+(%S+)$")
    if key then
      rows[#rows + 1] = {key = key, value = tonumber(value)}
    end
  end
  f:close()
  return rows
end

local function ourPlugin(track)
  local proc = track:nth_plugin(0)
  if proc:isnil() or proc:display_name() ~= "VarnockV3" then
    fail("the track's first plug-in is not VarnockV3")
  end
  return proc
end

if mode == "discover" then
  -- The plug-in list is only filled once the engine runs: a scratch session starts it.
  local dir = arg[2]
  local s = create_session(dir, "discover", 48000)
  if not s then
    fail("could not create a session in " .. dir .. " (Dummy audio backend)")
  end
  for p in ARDOUR.LuaAPI.list_plugins():iter() do
    if p.name == "VarnockV3" then
      local kind = p.type == ARDOUR.PluginType.VST3 and "vst3" or (p.type == ARDOUR.PluginType.LV2 and "lv2" or tostring(p.type))
      print(string.format("FOUND %s %s %s", kind, p.unique_id, p.path))
    end
  end
  close_session()

elseif mode == "create" then
  local dir, name, format, samples, settingsPath = arg[2], arg[3], arg[4], tonumber(arg[5]), arg[6]
  local ptype, id = pluginType(format)
  local s = create_session(dir, name, 48000)
  if not s then
    fail("could not create the session " .. dir)
  end
  local tracks = s:new_audio_track(2, 2, nil, 1, "Signal", ARDOUR.PresentationInfo.max_order,
                                   ARDOUR.TrackMode.Normal, true, false)
  if tracks:size() ~= 1 then
    fail("could not add a stereo track")
  end
  local track = tracks:front()
  -- Played from disk only: nothing from the backend's inputs reaches the track.
  track:input():disconnect_all(nil)

  -- The only way this tool offers to put new audio files into a session is bouncing a range; the
  -- bounce of the empty track gives a stereo region of exactly the right length and two session
  -- files, which check-daw then fills with the test signal.
  local region = track:bounce_range(0, samples, ARDOUR.InterThreadInfo(), ARDOUR.LuaAPI.nil_proc(),
                                    false, "signal", false)
  if region:isnil() then
    fail("bouncing a stereo region failed")
  end
  local audioRegion = region:to_audioregion()
  if audioRegion:n_channels() ~= 2 then
    fail("the bounced region is not stereo")
  end
  -- No region fades: the track must hand the plug-in the file exactly.
  audioRegion:set_fade_in_active(false)
  audioRegion:set_fade_out_active(false)
  track:playlist():add_region(region, Temporal.timepos_t(0), 1, false)
  for i = 0, 1 do
    print("SOURCE " .. i .. " " .. region:source(i):to_filesource():path())
  end

  local proc = ARDOUR.LuaAPI.new_plugin(s, id, ptype, "")
  if proc:isnil() then
    fail("Ardour could not instantiate the " .. format .. " plug-in")
  end
  if track:add_processor_by_index(proc, 0, nil, true) ~= 0 then
    fail("the " .. format .. " plug-in could not be added to a stereo track")
  end
  settle()

  local byKey = controls(proc, format)
  for _, row in ipairs(readSettings(settingsPath)) do
    local c = byKey[row.key]
    if not c then
      local known = {}
      for k, _ in pairs(byKey) do known[#known + 1] = k end
      fail("the " .. format .. " plug-in has no control " .. row.key .. "; it has: " .. table.concat(known, " "))
    end
    c.set(row.value)
  end
  settle()
  print("LATENCY " .. proc:signal_latency())
  local ok = s:save_state("", false, false, false, false, false)
  if ok ~= 0 then
    fail("saving the session failed")
  end
  close_session()

elseif mode == "reopen" then
  local dir, name, format = arg[2], arg[3], arg[4]
  local s = load_session(dir, name)
  if not s then
    fail("could not load the session " .. dir)
  end
  local route = s:route_by_name("Signal")
  if route:isnil() then
    fail("the reopened session has no track Signal")
  end
  local proc = ourPlugin(route:to_track())
  settle()
  local keys = {}
  local byKey = controls(proc, format)
  for k, _ in pairs(byKey) do
    keys[#keys + 1] = k
  end
  table.sort(keys)
  for _, k in ipairs(keys) do
    print(string.format("VALUE %s %.9g", k, byKey[k].get()))
  end
  print("LATENCY " .. proc:signal_latency())
  -- The plug-in's live state, serialised again by this process.
  if s:save_state("reopened", false, false, false, false, false) ~= 0 then
    fail("saving the snapshot 'reopened' failed")
  end
  close_session()

elseif mode == "automate" then
  -- One control automated: VALUE1 until sample AT1, a ramp to VALUE2 at sample AT2, VALUE2 after.
  local dir, name, format, key = arg[2], arg[3], arg[4], arg[5]
  local value1, at1, at2, value2 = tonumber(arg[6]), tonumber(arg[7]), tonumber(arg[8]), tonumber(arg[9])
  local s = load_session(dir, name)
  if not s then
    fail("could not load the session " .. dir)
  end
  local proc = ourPlugin(s:route_by_name("Signal"):to_track())
  local automatable = proc:to_insert():to_automatable()
  local control
  if format == "vst3" then
    control = automatable:automation_control(
      Evoral.Parameter(ARDOUR.AutomationType.PluginAutomation, 0, tonumber(key)), false)
  else
    for p in automatable:all_automatable_params():iter() do
      local c = automatable:automation_control(p, false)
      if c:name() == "property-" .. key then
        control = c
      end
    end
  end
  if not control or control:isnil() then
    fail("the " .. format .. " plug-in has no automatable control " .. key)
  end
  local list = control:alist():list()
  list:clear_list()
  list:add(Temporal.timepos_t(0), value1, false, true)
  list:add(Temporal.timepos_t(at1), value1, false, true)
  list:add(Temporal.timepos_t(at2), value2, false, true)
  control:set_automation_state(ARDOUR.AutoState.Play)
  print("AUTOMATION " .. list:size() .. " points, state " .. tostring(control:automation_state()))
  if s:save_state("", false, false, false, false, false) ~= 0 then
    fail("saving the automated session failed")
  end
  close_session()

else
  fail("usage: session.lua discover DIR | create DIR NAME FORMAT SAMPLES SETTINGS | reopen DIR NAME FORMAT"
       .. " | automate DIR NAME FORMAT KEY VALUE1 AT1 AT2 VALUE2")
end
