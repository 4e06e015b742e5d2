#!/bin/sh
# z80asm (Debian z80asm) -> sms.sms (32 KiB), and the same bytes as gg.gg for the Game Gear.
set -e; cd "$(dirname "$0")"
z80asm -o sms.sms sms.asm && cp sms.sms gg.gg && ls -l sms.sms gg.gg
