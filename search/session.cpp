/*
 * Gives a scan outcome its enumerator's name as text.
 */
#include "search/session.h"

namespace mizutori {

std::string_view ScanResultName(ScanResult result) {
  switch (result) {
    case srDone:
      return "srDone";
    case srAddFailed:
      return "srAddFailed";
    case srMeasureFailed:
      return "srMeasureFailed";
    case srOpenError:
      return "srOpenError";
    case srReadError:
      return "srReadError";
    case srTooManyLines:
      return "srTooManyLines";
    case srTooManyHits:
      return "srTooManyHits";
  }
  // Reached only by a value that none of the cases names; the result is then empty.
  return "";
}

}  // namespace mizutori
