#pragma once
// The engine's controller layout: pages of sections of parameters, which the NKS page builder
// turns into hardware controller assignments. The engine builds these records on the main
// thread; the builder copies what it needs and keeps no reference to them.
//
// THREADS: the main thread.

#include "GlimmersetFrame/GS_Parameter.h"

#include <string>
#include <utility>
#include <vector>

// One controller slot: a parameter and the text shown for it, or an empty slot.
struct GS_ControllerLayoutParameter {
    GS_ControllerLayoutParameter(std::string name, const GS_parameter* parameter)
        : name(std::move(name)), parameter(parameter) {}
    virtual ~GS_ControllerLayoutParameter() = default;
    GS_ControllerLayoutParameter(const GS_ControllerLayoutParameter&) = default;
    GS_ControllerLayoutParameter& operator=(const GS_ControllerLayoutParameter&) = default;
    GS_ControllerLayoutParameter(GS_ControllerLayoutParameter&&) = default;
    GS_ControllerLayoutParameter& operator=(GS_ControllerLayoutParameter&&) = default;

    std::string name;
    const GS_parameter* parameter;  // not owned; null for an empty slot
};

// A group of slots under one heading.
struct GS_ControllerLayoutPageSection {
    GS_ControllerLayoutPageSection(std::string name, std::vector<GS_ControllerLayoutParameter> parameters)
        : name(std::move(name)), parameters(std::move(parameters)) {}
    virtual ~GS_ControllerLayoutPageSection() = default;
    GS_ControllerLayoutPageSection(const GS_ControllerLayoutPageSection&) = default;
    GS_ControllerLayoutPageSection& operator=(const GS_ControllerLayoutPageSection&) = default;
    GS_ControllerLayoutPageSection(GS_ControllerLayoutPageSection&&) = default;
    GS_ControllerLayoutPageSection& operator=(GS_ControllerLayoutPageSection&&) = default;

    std::string name;
    std::vector<GS_ControllerLayoutParameter> parameters;
};

// One page of a hardware controller; its sections share the page's 8 slots in order.
struct GS_ControllerLayoutPage {
    GS_ControllerLayoutPage(std::string name, std::vector<GS_ControllerLayoutPageSection> sections)
        : name(std::move(name)), sections(std::move(sections)) {}
    virtual ~GS_ControllerLayoutPage() = default;
    GS_ControllerLayoutPage(const GS_ControllerLayoutPage&) = default;
    GS_ControllerLayoutPage& operator=(const GS_ControllerLayoutPage&) = default;
    GS_ControllerLayoutPage(GS_ControllerLayoutPage&&) = default;
    GS_ControllerLayoutPage& operator=(GS_ControllerLayoutPage&&) = default;

    std::string name;
    std::vector<GS_ControllerLayoutPageSection> sections;
};
