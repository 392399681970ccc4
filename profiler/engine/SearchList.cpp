/*
 * Keeps fixed-width entries of indices and weights on a stack whose newest entry is the back of
 * the vector. The untagged calls go through the tagged ones, pushing tag 0 or dropping the tag
 * read. The width must not exceed kMaxWidth, as the copy loops rely on it.
 */
#include "SearchList.h"

void SearchList::PushTagged(const int indices[], const float weights[], int tag)
{
    Entry entry { tag, {}, {} };
    for (int i = 0; i < width_; ++i) {
        entry.indices[i] = indices[i];
        entry.weights[i] = weights[i];
    }
    entries_.push_back(entry);
}

void SearchList::CopyOut(const Entry& entry, int indices[], float weights[]) const
{
    for (int i = 0; i < width_; ++i) {
        indices[i] = entry.indices[i];
        weights[i] = entry.weights[i];
    }
}

int SearchList::Pop(int indices[], float weights[])
{
    int tag = 0;
    return PopTagged(indices, weights, &tag);
}

int SearchList::PopTagged(int indices[], float weights[], int* tag)
{
    // On an empty list the caller's arrays and tag stay untouched.
    if (entries_.empty()) return 0;
    CopyOut(entries_.back(), indices, weights);
    *tag = entries_.back().tag;
    entries_.pop_back();
    return 1;
}

int SearchList::GetAt(int i, int indices[], float weights[]) const
{
    int tag = 0;
    return GetAtTagged(i, indices, weights, &tag);
}

int SearchList::GetAtTagged(int i, int indices[], float weights[], int* tag) const
{
    if (i < 0 || i >= GetCount()) return 0;
    // Counts back from the newest: with 5 entries, i = 1 reads element 3.
    const Entry& entry = entries_[entries_.size() - 1 - static_cast<std::size_t>(i)];
    CopyOut(entry, indices, weights);
    *tag = entry.tag;
    return 1;
}
