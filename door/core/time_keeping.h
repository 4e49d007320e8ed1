// The caller's time: minutes left until endMinute, and time given back (a chat, a shell).
#pragma once

void GetTimeLeft(float& minutes);
// The same from a reading of the clock's seconds since midnight the caller already made.
void GetTimeLeftAt(float& minutes, double secondsSinceMidnight);
// Moves the end of the caller's time on by the whole minutes since startSeconds (whole seconds
// since midnight), across midnight.
void CreditElapsedTime(float startSeconds);
