// The name and release the door and its tools report (the build reads the release from here).
#pragma once

inline constexpr char kDoorTitle[] = "VOXA900 ONLINE";
inline constexpr char kDoorVersion[] = "1.7";
