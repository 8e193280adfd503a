/*
 * Checks that a family is used on its own thread, naming the concrete class on failure.
 */
#include "model/ModelFamily.h"

#include "model/MainThread.h"

namespace volmira {

void ModelFamily::assertMainThread() const { assertOwnThread(*this, metaObject()->className()); }

}  // namespace volmira
