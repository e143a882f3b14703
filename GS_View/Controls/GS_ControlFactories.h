#pragma once
// The control classes of the editor, installed into the controls registrar by type name.
// Classes whose own part of the editor is not built yet are stand-ins: either port-true
// (the panes: their real port, colour-slot and graphic-slot tables,
// so GUI Script bindings connect as they will with the real class) or plain placeholders
// named after their type.
//
// THREADS: installControlFactories on the editor's thread, before the first editor registers
// its control types.

// Installs a factory for every standard control type and every shape graphic type of GRAPHIC
// records. Idempotent.
void installControlFactories();
