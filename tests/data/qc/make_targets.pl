#!/usr/bin/perl
# Writes the QC target workbooks of the QC tests and the demo with an independent
# writer (Spreadsheet::WriteExcel). Run from this folder: perl make_targets.pl
use strict;
use warnings;
use Spreadsheet::WriteExcel;

# Columns A-H describe the QC tubes (B is the label the settings panel shows),
# I-K are the screening cells, L on one test each.
my @titles = ('Tube', 'QC sample', 'Maker', 'Ref', '', '', '', '',
              '0.8-Surg1', '0.8-Surg2', '0.8-Surg3',
              'Anti-A', 'Anti-B', 'Anti-D', 'Ctrl');
my @labels = ('QC1 A Rh+', 'QC2 O Rh-', 'QC3 screen', 'QC4 B Rh+');

# Targets per tube for I..O: "0" negative, a number = at least that grade.
my @targets = ([0, 0, 0, 3, 0, 3, 0],
               [0, 0, 0, 0, 0, 0, 0],
               [1, 0, 2, 0, 0, 0, 0],
               [0, 0, 0, 0, 3, 2, 0]);

sub workbook {
    my ($file, $cell) = @_;
    my $book = Spreadsheet::WriteExcel->new($file) or die "$file: $!";
    my $sheet = $book->add_worksheet('Targets');
    $sheet->write_string(0, $_, $titles[$_]) for grep { $titles[$_] ne '' } 0 .. $#titles;
    for my $t (0 .. 3) {
        $sheet->write_number($t + 1, 0, $t + 1);
        $sheet->write_string($t + 1, 1, $labels[$t]);
        for my $c (0 .. $#{ $targets[$t] }) {
            $cell->($sheet, $t + 1, 8 + $c, $targets[$t][$c]);
        }
    }
    $book->close();
}

# QC_Target.xls: the targets as numbers.
workbook('QC_Target.xls', sub { my ($s, $r, $c, $v) = @_; $s->write_number($r, $c, $v) });

# QC_Target_qual.xls: "+" where a tube must react, "-" where it must not.
workbook('QC_Target_qual.xls',
         sub { my ($s, $r, $c, $v) = @_; $s->write_string($r, $c, $v > 0 ? '+' : '-') });
