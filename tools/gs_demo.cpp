// Runs the product's main job as far as it exists: for now the framework's text layer,
// formatting a few parameter-style values and writing them to the log.

#include "GlimmersetFrame/GS_STD.h"

#include <cstdio>

int main()
{
    struct Sample {
        const char* label;
        double value;
        int note;
    };
    const Sample samples[] = {{"Feedback", 0.735, 60}, {"Mix", 0.5, 69}, {"Filter", 8000.125, 127}};

    for (const Sample& sample : samples) {
        char line[96];
        GS_STD::sprintf(line, "%s = %.3f (note %M)", sample.label, sample.value, sample.note);
        std::puts(line);
        GS_STD::printf("demo: %s", line);
    }
    return 0;
}
