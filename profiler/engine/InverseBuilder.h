#pragma once

#include "Cube.h"
#include "CubeInverter.h"

class Profile;

// Inverts a measured profile one node per step, so that a caller can keep its
// window alive between steps. The base cube holds the target grid and then
// the inverted nodes.
class CInverseBuilder : public Cube {
public:
    CInverseBuilder(Profile* measured, short dim);
    ~CInverseBuilder();

    int Step();
    int IsRunning() const;
    int GetPercent() const;
    // Set once construction or a node failed; the measured profile was then
    // cleared, so that nothing half-built can be stored.
    bool Failed() const { return error_ != 0; }
    bool Finished() const { return error_ == 0 && nodeIndex_ > Size(); }

private:
    void Fail();

    CubeInverter inverter_;
    Profile* measured_;
    unsigned char target_[3] = { 0, 0, 0 };
    unsigned char result_[3] = { 0, 0, 0 };
    int nodeIndex_ = 0;
    int error_ = 0;
};
