/*
 * Chooses one or two box blurs from half the radius and wires them into the group. Each rebuild
 * empties the group, then sets up the new members before adding them and naming where input enters
 * and where the result leaves. A single blur is both entry and terminal; a pair is chained, so the
 * first feeds the second.
 */
#include "layers/gpu/GPUImageGaussianBlur.h"

#include "layers/gpu/GPUImageBox4BlurFilter.h"
#include "layers/gpu/GPUImageBoxBlur.h"
#include "layers/gpu/GPUImageFractionalBoxBlurFilter.h"

void GPUImageGaussianBlur::configure (int passes, bool shouldWeightByAlpha, float radius)
{
    alphaMode = shouldWeightByAlpha;
    buildFilters (passes, radius);
}

void GPUImageGaussianBlur::buildFilters (int passes, float radius)
{
    blurSize = radius * 0.5f;
    removeAllFilters();

    const float b = blurSize;

    // Radius 3 gives b = 1.5 and still lands here; zero and negative radii do too.
    if (b <= 1.5f)
    {
        auto* blur = new GPUImageFractionalBoxBlurFilter();
        blur->setUseCache (true);
        blur->setCheckSource (true);
        blur->configure (alphaMode);
        blur->setBlurSize (b);
        blur->setPasses (passes);
        addFilter (blur);
        initialFilters = { blur };
        terminalFilter = blur;
        return;
    }

    if (b <= 12.0f)
    {
        auto* blur = new GPUImageBoxBlur();
        blur->setCheckSource (true);
        // A group without a name leaves this blur's cache setting untouched.
        if (! name.empty())
        {
            blur->setUseCache (true);
            blur->setName (name + "GPUImageBoxBlur");
        }
        blur->configure (passes, alphaMode, b, 1.0f);
        addFilter (blur);
        initialFilters = { blur };
        terminalFilter = blur;
        return;
    }

    GPUImageBox4BlurFilter* first = new GPUImageBox8BlurFilter();
    GPUImageBox4BlurFilter* second = nullptr;
    first->setUseCache (true);
    first->setCheckSource (true);

    if (2.0f * b <= 175.0f)
    {
        second = new GPUImageBox8BlurFilter();
        second->setUseCache (true);
        second->setCheckSource (true);
        first->configure (alphaMode);
        first->setPasses (passes);
        // Radius 40 gives b = 20 and a spread of 2; the second blur gets no spread here.
        first->setBlurSpread (b / 10.0f);
        second->configure (alphaMode);
        second->setPasses (passes);
    }
    else
    {
        second = new GPUImageBox12BlurFilter();
        second->setUseCache (true);
        second->setCheckSource (true);
        first->configure (alphaMode);
        // The caller's pass count is ignored in this branch. Radius 200 gives b = 100 and a spread
        // of 7.
        first->setPasses (4);
        first->setBlurSpread (b / 10.0f * 0.7f);
        second->configure (alphaMode);
        second->setPasses (3);
    }

    first->attachTarget (second);
    addFilter (first);
    addFilter (second);
    initialFilters = { first };
    terminalFilter = second;
    excludedMember = second;
}
