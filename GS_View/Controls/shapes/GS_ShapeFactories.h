#pragma once
// Makes the shape kinds and the layered graphics known by their GRAPHIC type names.
//
// THREADS: the editor's thread.

// Installs the factory of every shape type. Idempotent.
void installShapeGraphics();
