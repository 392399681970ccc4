/*
 * Replaces a measured profile by its inverse, one node per call, with one more call to finish and
 * store. The constructor lays an identity grid in the base cube and gives the measured cube to the
 * inverter, which works on its own copy. Step reads each grid colour and overwrites it with its
 * inverse, so the measured profile stays as it was until the last step or a failure.
 */
#include "InverseBuilder.h"

#include "Profile.h"

CInverseBuilder::CInverseBuilder(Profile* measured, short dim) : measured_(measured)
{
    if (measured_ == nullptr) {
        error_ = 1;
        return;
    }
    if (!CreateIdentity(dim)) {
        Fail();
        return;
    }
    if (!inverter_.Init(measured_, measured_->Saturation(), measured_->Brightness(), measured_->GreyBlend())) Fail();
}

CInverseBuilder::~CInverseBuilder() = default;

void CInverseBuilder::Fail()
{
    // The measured cube is no profile: clearing it means nothing is stored.
    error_ = 1;
    if (measured_ != nullptr) measured_->Clear();
}

int CInverseBuilder::Step()
{
    if (error_) return 0;
    if (nodeIndex_ < Size()) {
        for (int c = 0; c < 3; ++c) target_[c] = At(c, nodeIndex_);
        int exact = 0;
        if (!inverter_.FindInverse(target_, result_, &exact)) {
            Fail();
            return 0;
        }
        for (int c = 0; c < 3; ++c) Set(c, nodeIndex_, result_[c]);
    } else if (nodeIndex_ == Size()) {
        Enhance(measured_->Saturation(), measured_->Brightness());
        const int last = Size() - 1;
        // Pinned after Enhance, so the end nodes are exactly black and white whatever it left
        // there.
        for (int c = 0; c < 3; ++c) {
            Set(c, 0, 0);
            Set(c, last, 255);
        }
        // With dim 9 this is call 730, after 729 node steps.
        if (!measured_->Create(NumChannels(), Dim())) {
            Fail();
            return 0;
        }
        for (int c = 0; c < NumChannels(); ++c)
            for (int node = 0; node < Size(); ++node) measured_->Set(c, node, At(c, node));
    }
    ++nodeIndex_;
    return nodeIndex_ <= Size() ? 1 : 0;
}

int CInverseBuilder::IsRunning() const
{
    if (error_) return 0;
    return nodeIndex_ <= Size() ? 1 : 0;
}

int CInverseBuilder::GetPercent() const { return Size() == 0 ? 0 : nodeIndex_ * 100 / Size(); }
