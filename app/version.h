// The name and release the door and its tools report (the build reads the release from here).
#pragma once

#include <string>

inline constexpr char kDoorTitle[] = "VOXA900 ONLINE";
inline constexpr char kDoorVersion[] = "1.7";

// The machine the programs were compiled for, named as the distribution names its packages,
// so that a sysop can tell a Pi's build from a PC's.
#if defined(__x86_64__)
inline constexpr char kBuildArch[] = "amd64";
#elif defined(__aarch64__)
inline constexpr char kBuildArch[] = "arm64";
#elif defined(__arm__) && defined(__ARM_PCS_VFP)
inline constexpr char kBuildArch[] = "armhf";
#elif defined(__arm__)
inline constexpr char kBuildArch[] = "armel";
#elif defined(__i386__)
inline constexpr char kBuildArch[] = "i386";
#else
inline constexpr char kBuildArch[] = "unknown machine";
#endif

// What --version prints, the same for the door and each tool.
inline std::string VersionLine(const std::string& program) {
  return program + " (" + kDoorTitle + ") " + kDoorVersion + " for " + kBuildArch + "\n";
}
