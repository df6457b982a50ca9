"""What the operations return: small dataclasses around the page they made or changed."""

from __future__ import annotations

from dataclasses import dataclass, field
from typing import Any, Generic, List, Optional, Tuple, TypeVar

P = TypeVar("P")


@dataclass
class Stage:
    """What one stage of a run did: the pixels it turned from ink to paper and back, its time."""

    name: str
    ms: float
    removed: int
    added: int


@dataclass
class Skew:
    """How far the page was turned, and what was done about it.

    ``angle`` is in degrees, positive for a page turned clockwise (None when nothing was measured:
    a blank page, or no usable measure); ``confidence`` is the projection method's, 0 to 1 (None
    with the other methods); ``straightened`` says whether the page was rotated back; ``note`` says
    why not, when it was not ("below min_confidence 0.30, left unrotated")."""

    angle: Optional[float]
    confidence: Optional[float]
    straightened: bool
    note: str
    pair: Tuple[int, int] = (0, 0)


@dataclass
class Changed(Generic[P]):
    """A page after one stage, and the pixels the stage changed."""

    page: P
    removed: int
    added: int
    ms: float


@dataclass
class Deskewed(Generic[P]):
    """A page after the deskew stage, with the measured skew."""

    page: P
    angle: Optional[float]
    confidence: Optional[float]
    straightened: bool
    note: str
    ms: float


@dataclass
class Cleaned(Generic[P]):
    """A page after ``nyvorn.clean``: the skew and what each stage did, in order."""

    page: P
    skew: Skew
    stages: List[Stage] = field(default_factory=list)

    def stage(self, name: str) -> Optional[Stage]:
        """The report of the stage of that name ("borders", "specks", "deskew", "lines", ...)."""
        return next((s for s in self.stages if s.name == name), None)


def stages_of(report: dict) -> List[Stage]:
    return [Stage(name, ms, removed, added) for name, ms, removed, added in report["stages"]]


def skew_of(report: dict) -> Skew:
    return Skew(report["angle"], report["confidence"], report["straightened"], report["note"],
                tuple(report["skew_pair"]))


def totals(report: dict) -> Tuple[int, int, float]:
    stages = stages_of(report)
    return (sum(s.removed for s in stages), sum(s.added for s in stages), sum(s.ms for s in stages))


__all__: List[Any] = ["Stage", "Skew", "Changed", "Deskewed", "Cleaned"]
