#pragma once
// The song position as every plug-in format hands it to the engine. Hosts report the same
// position again while stopped (and some while playing); the engine then keeps advancing its
// own position, so a reported position is taken only when it differs from the last one or
// when play has just started.

struct GS_HostSyncInfo;

// Writes the playing flag, the position (when new) and the bar start into `record`; the start
// of play takes the host's position. Nothing is printed and nothing is allocated. [audio thread]
void setCurrentQuarter(GS_HostSyncInfo& record, bool playing, double inQuarter, double barStart) noexcept;
