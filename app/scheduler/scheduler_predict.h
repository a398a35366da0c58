#pragma once
// The scheduler run for a prediction (include after app/code.h): the free
// time made afresh and the courses of `order` (record instances) planned in
// that order with `scratch` (an instance holding a course's settings and
// rows) planned in place of `edited`, or after them all when `edited` is not
// listed. Nothing is stored: the records keep their results. The scratch
// course's last day: its latest planned date when it plans manually and got
// one, its end date as it stands otherwise; none when an entry of `order` is
// no live course record.
#include <optional>

#include "runtime/kvl/kvl.h"

namespace tavrin {

std::optional<double> PredictEnd(CInstance* self, CInstance* other, const VXRValue& scratch, const VXRValue& edited,
                                 const VXRValue& order);

}  // namespace tavrin
