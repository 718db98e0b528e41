#include "TarvoHost/HinderedCanvases.hpp"

namespace tarvo {

std::vector<CanvasListing> HinderedCanvases::list() {
    auto listings = kept_->list();
    for (auto& listing : listings) {
        listing.trouble = why_;
        if (listing.condition != CanvasCondition::unreadable) listing.condition = condition_;
    }
    return listings;
}

CanvasCollection::Answer<CanvasSight> HinderedCanvases::hindered(Answer<CanvasSight> sight) const {
    if (sight) sight->trouble = why_;
    return sight;
}

CanvasCollection::Answer<CanvasSight> HinderedCanvases::read(const std::string& id) {
    return hindered(kept_->read(id));
}

CanvasCollection::Answer<CanvasSight> HinderedCanvases::readPicture(const std::string& id) {
    return hindered(kept_->readPicture(id));
}

/// The same for a canvas that is not there: it may be one that is missing for now.
std::string HinderedCanvases::refusal(const std::string& of) const {
    return of + ": " + why_ + " Tell the user.";
}

CanvasCollection::Answer<std::string> HinderedCanvases::create(CanvasMaking canvas) {
    return failure(refusal("The canvas \"" + canvas.title + "\" was not made"));
}

CanvasCollection::Answer<CanvasChange> HinderedCanvases::submit(const std::string&, CanvasSubmission) {
    return failure(refusal("The canvas was not changed"));
}

CanvasCollection::Answer<CanvasChange> HinderedCanvases::approve(const std::string&, const std::string&,
                                                                 const CanvasActor&, CanvasGovernorDesk*) {
    return failure(refusal("The proposal was not approved"));
}

CanvasCollection::Answer<void> HinderedCanvases::reject(const std::string&, const std::string&) {
    return failure(refusal("The proposal was not rejected"));
}

CanvasCollection::Answer<void> HinderedCanvases::remove(const std::string&) {
    return failure(refusal("The canvas was not deleted"));
}

}  // namespace tarvo
