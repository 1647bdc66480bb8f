// The key codes (scan code high, character low) that tests type, named once
// so every test source of a program can share them.
#pragma once

#include "winkit/keyboard.h"

// Editing and movement keys.
inline constexpr vkey kBs = 0x0E08;
// Keys that type no character have a zero low byte, so only the scan code tells them apart.
inline constexpr vkey kDel = 0x5300;
inline constexpr vkey kDown = 0x5000;
inline constexpr vkey kEnd = 0x4F00;
inline constexpr vkey kEnter = 0x1C0D;
inline constexpr vkey kEsc = 0x011B;
inline constexpr vkey kHome = 0x4700;
inline constexpr vkey kIns = 0x5200;
inline constexpr vkey kLeft = 0x4B00;
inline constexpr vkey kPgDn = 0x5100;
inline constexpr vkey kPgUp = 0x4900;
inline constexpr vkey kRight = 0x4D00;
// Shares scan code 0x0F with kTab; only the missing character 0x09 marks the shifted key.
inline constexpr vkey kShiftTab = 0x0F00;
inline constexpr vkey kSpace = 0x3920;
inline constexpr vkey kTab = 0x0F09;
inline constexpr vkey kUp = 0x4800;

// Function keys.
inline constexpr vkey kF1 = 0x3B00;
inline constexpr vkey kF2 = 0x3C00;
inline constexpr vkey kF4 = 0x3E00;
inline constexpr vkey kF5 = 0x3F00;
// The codes of F11 and F12 do not continue the run that starts with kF1 at 0x3B00.
inline constexpr vkey kF11 = 0x8500;
inline constexpr vkey kF12 = 0x8600;
inline constexpr vkey kShiftF10 = 0x5D00;

// Control keys.
inline constexpr vkey kCtrlBs = 0x0E7F;
inline constexpr vkey kCtrlDown = 0x9100;
inline constexpr vkey kCtrlEnd = 0x7500;
inline constexpr vkey kCtrlEnter = 0x1C0A;
inline constexpr vkey kCtrlHome = 0x7700;
inline constexpr vkey kCtrlLeft = 0x7300;
// With a letter, Ctrl changes the character to the letter's place in the alphabet: Q is the 17th,
// so the low byte is 0x11.
inline constexpr vkey kCtrlQ = 0x1011;
inline constexpr vkey kCtrlRight = 0x7400;
inline constexpr vkey kCtrlT = 0x1414;
inline constexpr vkey kCtrlU = 0x1615;
inline constexpr vkey kCtrlUp = 0x8D00;
inline constexpr vkey kCtrlY = 0x1519;

// Alt keys.
inline constexpr vkey kAlt1 = 0x7800;
inline constexpr vkey kAlt2 = 0x7900;
inline constexpr vkey kAlt3 = 0x7A00;
inline constexpr vkey kAlt4 = 0x7B00;
// Alt with a letter keeps the scan code of the letter's key and has no character.
inline constexpr vkey kAltA = 0x1E00;
inline constexpr vkey kAltB = 0x3000;
inline constexpr vkey kAltC = 0x2E00;
inline constexpr vkey kAltD = 0x2000;
inline constexpr vkey kAltE = 0x1200;
inline constexpr vkey kAltF = 0x2100;
inline constexpr vkey kAltF1 = 0x6800;
inline constexpr vkey kAltG = 0x2200;
inline constexpr vkey kAltH = 0x2300;
inline constexpr vkey kAltI = 0x1700;
inline constexpr vkey kAltJ = 0x2400;
inline constexpr vkey kAltK = 0x2500;
inline constexpr vkey kAltM = 0x3200;
inline constexpr vkey kAltP = 0x1900;
inline constexpr vkey kAltS = 0x1F00;
inline constexpr vkey kAltW = 0x1100;
inline constexpr vkey kAltX = 0x2D00;
inline constexpr vkey kAltZ = 0x2C00;

// A plain character's key.
inline vkey ch(char c) {
    // The step through unsigned char stops a character above 0x7F from being sign-extended into
    // the scan code half. The scan code stays zero, so ch(' ') is 0x0020 and not kSpace.
    return static_cast<vkey>(static_cast<unsigned char>(c));
}
