// The caller's time: minutes left until endMinute, and time given back (a chat, a shell).
#pragma once

void GetTimeLeft(float& minutes);
// Moves the end of the caller's time on by the whole minutes since startSeconds (whole seconds
// since midnight), across midnight.
void CreditElapsedTime(float startSeconds);
