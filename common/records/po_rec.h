// The poster record, one layout for both scorers.
//
// The forum scorer keeps its tally, the message being scored and the run's
// best message in it; the home-party scorer its poster table and its message
// records. The data files hold one record a line (see record_line.h). IDs and
// handles are kept whole, however long; the header readers decide how much of
// a line becomes one.
#pragma once

#include <cstdint>
#include <string>

struct po_rec {
  uint16_t sno = 0;       // serial number of the (latest) message
  std::string id;         // member ID, compared byte for byte
  std::string handle;
  int32_t last_time = 0;  // calendar seconds of that message
  int16_t mes = 0;        // message count (its meaning differs per program)
  int32_t point = 0;      // points of one message, or a poster's total
  int16_t hchange = 0;    // handle changes (forum) or hit count (home party)

  bool operator==(const po_rec&) const = default;
};
