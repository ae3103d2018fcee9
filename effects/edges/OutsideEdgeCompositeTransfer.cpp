/*
 * Sets subtraction as the merge rule of these edge records.
 */
#include "effects/edges/OutsideEdgeCompositeTransfer.h"

sx::edges::MergeRule OutsideEdgeCompositeTransfer::mergeRule() const noexcept
{
    return sx::edges::MergeRule::subtract;
}
