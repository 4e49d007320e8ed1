// Whether the caller is still there: the carrier, and a hang-up the platform noted.
#pragma once

// present = 1 while the carrier holds (always for a local caller or with ignoreCarrier), 0 when
// it dropped. A hang-up signal reads as a lost carrier once.
void CarrierPresent(float& present);
// The one path for a lost carrier: "Carrier Dropped..." locally, then DoorExit.
[[noreturn]] void CarrierLostExit();
// CarrierLostExit when the carrier dropped.
void ExitIfCarrierLost();
// One pass of a wait or a send: ExitIfCarrierLost, and the carrier counts as held again.
void WatchCarrier();
