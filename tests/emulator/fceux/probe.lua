-- Run by fceux-run.sh inside fceux. Its environment says what to do:
-- PROBE_LOAD=1 loads the state in slot 3 (before any frame is run), then
-- PROBE_FRAMES frames run, each address of PROBE_READ is read and its byte
-- written to PROBE_OUT, one a line; PROBE_SAVE=1 writes the machine to slot 1
-- as a plain (uncompressed) state. "done" closes the file when all went well.
-- With no frame to run, the bytes are read before the cartridge's first
-- instruction: a loaded state is then the only way they can hold its values.
local out = assert(io.open(os.getenv("PROBE_OUT"), "w"))
if os.getenv("PROBE_LOAD") == "1" then
  savestate.load(savestate.object(3))
end
for _ = 1, tonumber(os.getenv("PROBE_FRAMES") or "0") do
  emu.frameadvance()
end
-- An address "ppu:0x3F00" is read on the picture processor's bus.
for address in string.gmatch(os.getenv("PROBE_READ") or "", "%S+") do
  local ppu_address = string.match(address, "^ppu:(.+)$")
  if ppu_address then
    out:write(ppu.readbyte(tonumber(ppu_address)), "\n")
  else
    out:write(memory.readbyte(tonumber(address)), "\n")
  end
end
if os.getenv("PROBE_SAVE") == "1" then
  local state = savestate.object(1)
  savestate.save(state)
  savestate.persist(state)
end
out:write("done\n")
out:close()
-- fceux acts on the exit request only from a running frame.
emu.frameadvance()
emu.exit()
