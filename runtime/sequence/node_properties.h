#pragma once
// What scripts see of evaluation nodes and sequence instances: their shared
// prototypes, attached when each object is made.
namespace sequences {

class TrackEvalNode;
class CSequenceInstance;
void AttachEvalNodePrototype(TrackEvalNode* node);
void AttachSequenceInstancePrototype(CSequenceInstance* instance);

}  // namespace sequences
