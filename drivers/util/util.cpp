// Placeholder bodies; replaced by the utilities unit.
#include "drivers/util/util.h"

uint8_t MakeAttribute(int16_t fore, int16_t back) { return uint8_t(back * 16 + fore); }
void MakeAttribute(uint8_t& result, int16_t fore, int16_t back) { result = MakeAttribute(fore, back); }
void ShareLoaded(int16_t& flag) { flag = 0; }
void SetShareRetry(int16_t, int16_t) {}
void FileOpenable(const std::string&, int16_t& flag) { flag = 0; }
int16_t FileOpenable(const std::string&) { return 0; }
void DayOfWeek(int16_t& day) { day = 1; }
void StrAndByte(std::string&, uint8_t) {}
void StrOrByte(std::string&, uint8_t) {}
void StrXorByte(std::string&, uint8_t) {}
void StrXorKey(std::string&, const std::string&) {}
void StrReverse(std::string&) {}
