#pragma once
// Asking the server for the list a course library table shows (the
// library's courses in the course editor's Import tab, the public
// calendars in Add Calendars), and the table's word when the list will not
// come.
//
//  R1. Offline nothing is sent: the table stops loading and shows why, and
//      a message says that the list needs the server (NoServerText).
//  R2. A table keeps the id of its list request (`list_request`, -1 none).
//      A failed answer to it (no connection, an HTTP status other than 2xx,
//      or an answer that is no such list) stops its loading the same way,
//      and a message names what went wrong. An answer for a table that is
//      gone (its room left) says nothing.
//  R3. A table that stopped loading keeps its text (`not_loaded`) in place
//      of the loading ring until a list reaches it.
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
