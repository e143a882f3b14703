#pragma once
// The control classes of the editor, installed into the controls registrar by type name: one
// class for every standard type. A GUI Script that names any other type is refused by the view
// manager's createControl with a line naming it.
//
// THREADS: installControlFactories on the editor's thread, before the first editor registers
// its control types.

// Installs a factory for every standard control type and every shape graphic type of GRAPHIC
// records. Idempotent.
void installControlFactories();
