/*
 * Stubs the drag, release and activity answers, so a trigger acts on its press alone.
 */
#include "GS_View/Controls/tables/GS_AbstractTriggerColumnInteraction.h"

bool AbstractTriggerColumnInteraction::onMouseDrag(const vec2*, const vec2*) { return false; }
void AbstractTriggerColumnInteraction::onMouseUp(const vec2*) {}
bool AbstractTriggerColumnInteraction::isActive() { return false; }
