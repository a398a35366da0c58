#pragma once
// Asking the server for the list a course library table shows (the
// library's courses in the course editor's Import tab, the public
// calendars in Add Calendars), and what the table says when the list will
// not come.
//
//  R1. Offline nothing is sent: the table stops loading and says in its
//      body that the list needs the server (NoServerText).
//  R2. A table keeps the id of its list request (`list_request`, -1 none).
//      A failed answer to it (no connection, an HTTP status other than 2xx,
//      or an answer that is no such list) stops its loading the same way,
//      the table naming what went wrong. An answer for a table that is gone
//      (its room left) changes nothing.
//  R3. A table that stopped loading shows its text (`not_loaded`) in place
//      of the loading ring until a list reaches it. It is no message
//      dialog: opening the Import tab or Add Calendars offline leaves every
//      other control of the window in use.
#include <string>

#include "app/layout/library_table_model.h"

class CInstance;

namespace tavrin::layout {

// Sends `kind`'s list request for `table` (R1, R2).
void AskForPublishedList(CInstance* self, CInstance* other, double table, PublishedList kind);

// Why an answer is no list: its HTTP status, or the connection failing,
// or, for a successful answer, its text.
std::string UnansweredListReason(bool connected, double httpStatus);

// R2: request `id` failed for `reason`; false when no table waits for it.
bool PublishedListFailed(CInstance* self, CInstance* other, double id, const std::string& reason);

}  // namespace tavrin::layout
