#pragma once
// The sync stamp that every account file carries under "sync_time": the
// digits of the UTC year followed by the digits of the whole seconds since
// 1 January 00:00:00 UTC of that year, read as one number (20245 is five
// seconds into 2024, 202431622399 its last second).
//
//  S1. Year and second both come from ONE reading of the clock; two readings
//      would stamp a save made across New Year with the new year and the old
//      year's last seconds (or the reverse).
//  S2. The stamp is taken in UTC whatever the local zone is; afterwards the
//      date functions work in local time (date_set_timezone 0), whatever was
//      set before.
//  S3. Stored stamps keep exactly this form. Compared as plain numbers, a
//      stamp early in a year is smaller than the stamps late in the year
//      before (202510 < 202431622399); SyncStampCompare orders them by year
//      first, then by second, so a January copy is newer than a December one.
//  S4. A stamp that is not a whole number from 10000 to 10^15 (a missing
//      "sync_time" read as -1, a damaged one) is no stamp: it is older than
//      every stamp and equal to any other non-stamp.
namespace tavrin {

// The stamp of a date-time value (days since 30 December 1899, as
// date_current_datetime gives), by the runtime's date functions in UTC (S2).
// A value the date functions cannot break down gives -1, no stamp.
double SyncStampOf(double date);

// The stamp of the present moment: one reading of the clock (S1).
double SyncStampNow();

// -1, 0 or 1: stamp a older, as old as, or newer than stamp b (S3, S4).
int SyncStampCompare(double a, double b);

}  // namespace tavrin
